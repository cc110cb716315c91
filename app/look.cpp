#include "app/look.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

#include <cstdio>

namespace mirvane {

void apply_look(QMainWindow& root) {
    if (QStyle* style = QStyleFactory::create("Fusion")) {
        QApplication::setStyle(style);
    } else {
        std::fputs("Le thème 'clam' n'est pas disponible, utilisation du thème par défaut.\n", stdout);
        std::fflush(stdout);
    }
    root.setStyleSheet("background-color: #2E2E2E; color: #FFFFFF;");
}

} // namespace mirvane
