// Mirvane: records desktop input and plays it back.
#include "app/dialogs.h"
#include "app/mirvane.h"
#include "engine/input_backend.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own diagnostics (a missing runtime directory, font fallbacks) are not for the user.
void quiet_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int, char** argv) {
    // The input back end comes first: Xlib must be set up for threads before any other use.
    std::unique_ptr<mirvane::InputBackend> backend = mirvane::make_input_backend();

    qInstallMessageHandler(quiet_message_handler);
    // Mirvane takes no arguments: Qt gets the program's name alone, so that options such as
    // -style, -reverse or -qwindowgeometry on the command line change nothing.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
#ifndef _WIN32
    // Mirvane keeps nothing between runs but the scripts the user saves. Qt's file dialog would
    // remember its folder and history in the user's settings: give Qt a settings folder that
    // cannot exist, so that nothing is read or written there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/dev/null");
#endif
    QTranslator qt_french;
    if (qt_french.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_french);

    QMainWindow root;
    mirvane::QtDialogs dialogs(&root);
    auto* controller = new mirvane::Mirvane(root, *backend, dialogs);
    root.show();
    app.exec();

    // The program ends at once: worker and hook threads are not waited for, and the controller is
    // not torn down under them. A playback still running lets go of what it holds first.
    controller->abandon_playback();
    std::fflush(stdout);
    std::_Exit(0);
}
