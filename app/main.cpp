// Mirvane: records desktop input and plays it back.
#include "app/dialogs.h"
#include "app/display_session.h"
#include "app/look.h"
#include "app/mirvane.h"
#include "app/single_instance.h"
#include "app/texts.h"
#include "engine/exit_path.h"
#include "engine/input_backend.h"
#include "engine/wayland_session.h"
#include "scripts/file_io.h"
#ifndef _WIN32
#include "app/quit_signals.h"
#endif

#include <QApplication>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* ALREADY_RUNNING = "Mirvane est déjà lancé sur cet affichage : sa fenêtre passe au premier plan.";
constexpr const char* ALREADY_RUNNING_UNREACHED =
    "Mirvane est déjà lancé sur cet affichage, mais il n'a pas pu être joint pour afficher sa fenêtre.";
constexpr const char* WAYLAND_WARNING =
    "Session Wayland : Mirvane n'enregistre et ne rejoue que les applications X11 (celles qui passent par "
    "Xwayland). Les applications Wayland natives ne sont ni enregistrées ni rejouées.";

// Qt's own diagnostics (a missing runtime directory, font fallbacks) are not for the user.
void quiet_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    mirvane::end_if_display_lost(message);
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Runs `action` once, as soon as the window has been shown on the screen.
class OnceExposed final : public QObject {
public:
    OnceExposed(QWindow& window, std::function<void()> action) : QObject(&window), action_(std::move(action)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(action_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> action_;
};

void once_exposed(QMainWindow& root, std::function<void()> action) {
    QWindow* window = root.windowHandle();
    if (window == nullptr || window->isExposed())
        QTimer::singleShot(0, &root, std::move(action));
    else
        new OnceExposed(*window, std::move(action));
}

} // namespace

int main(int, char** argv) {
#ifndef _WIN32
    // A connection whose server has gone must fail as a write error, which ends the program on
    // its one display-loss path (status 1), not kill it with SIGPIPE from whichever thread writes.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // The input back end comes first: Xlib must be set up for threads before any other use.
    std::unique_ptr<mirvane::InputBackend> backend = mirvane::make_input_backend();
    // The way out of a lost display leaves every script file whole and no save's new file behind.
    mirvane::add_exit_step(mirvane::settle_saves_for_exit);

    qInstallMessageHandler(quiet_message_handler);
    // Without a display Qt would abort with advice to reinstall: one clear line instead.
    if (auto problem = mirvane::prepare_display(*backend)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // Mirvane takes no arguments: Qt gets the program's name alone, so that options such as
    // -style, -reverse or -qwindowgeometry on the command line change nothing.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    // Every window and box carries the program's icon, the second instance's box included.
    QApplication::setWindowIcon(mirvane::window_icon());
    mirvane::watch_display_loss();
#ifndef _WIN32
    // Mirvane keeps nothing between runs but the scripts the user saves. Qt's file dialog would
    // remember its folder and history in the user's settings: give Qt a settings folder that
    // cannot exist, so that nothing is read or written there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/dev/null");
#endif
    QTranslator qt_french;
    if (qt_french.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_french);

    mirvane::InstanceClaim claim = mirvane::SingleInstance::claim(mirvane::display_key());
    if (!claim.instance) {
        const bool raised = claim.outcome == mirvane::InstanceClaim::Outcome::OtherRaised;
        mirvane::QtDialogs(nullptr).information("Mirvane", raised ? ALREADY_RUNNING : ALREADY_RUNNING_UNREACHED);
        std::fflush(stdout);
        std::_Exit(0);
    }
    std::unique_ptr<mirvane::SingleInstance> instance = std::move(claim.instance);

    QMainWindow root;
    mirvane::QtDialogs dialogs(&root);
    auto* controller = new mirvane::Mirvane(root, *backend, dialogs);
    instance->on_raise_requested([&root] {
        root.setWindowState(root.windowState() & ~Qt::WindowMinimized);
        root.show();
        root.raise();
        root.activateWindow();
    });
#ifndef _WIN32
    // A session ending or a kill quits as Quitter does, so that a playback lets go of its keys.
    mirvane::QuitSignals quit_signals([] { QApplication::quit(); });
#endif
    root.show();
    // The start-up warnings wait for the window to be on the screen, so that they are centred on it.
    std::vector<std::string> warnings;
    if (!claim.problem.empty())
        warnings.push_back("Le verrou qui empêche de lancer Mirvane deux fois sur le même affichage n'est pas "
                           "utilisable (" +
                           claim.problem + ") : Mirvane démarre sans cette protection.");
    if (mirvane::in_wayland_session() && !backend->reaches_wayland_applications())
        warnings.push_back(WAYLAND_WARNING);
    if (!warnings.empty())
        once_exposed(root, [&dialogs, warnings] {
            for (const std::string& text : warnings)
                dialogs.warning(mirvane::WARNING_TITLE, text);
        });
    app.exec();

    // The program ends at once: worker and hook threads are not waited for, and the controller is
    // not torn down under them. A playback still running lets go of what it holds first, and a
    // save in progress is finished, so that it leaves the old file or the new one.
    controller->abandon_playback();
    controller->finish_script_file_work();
    std::fflush(stdout);
    std::_Exit(0);
}
