#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace mirvane {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Script files carry ".json", added when a name is typed without it; "Tous les fichiers" shows
// every file, names without a dot included.
std::optional<std::string> ask_path(QWidget* parent, const std::string& title, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, q(title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix("json");
    dialog.setNameFilters({"Scripts Mirvane (*.json)", "Tous les fichiers (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

} // namespace

void QtDialogs::warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent_, q(title), q(text));
}

void QtDialogs::information(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, q(title), q(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, q(title), q(text));
}

std::optional<std::string> QtDialogs::ask_save_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptSave);
}

std::optional<std::string> QtDialogs::ask_open_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptOpen);
}

} // namespace mirvane
