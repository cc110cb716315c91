#include "app/display_session.h"

#ifdef MIRVANE_X11
#include "platform/x11/x11_connection.h"
#endif

#include <QByteArray>

#include <cstdlib>

namespace mirvane {

std::optional<std::string> prepare_display() {
#ifdef MIRVANE_X11
    // The hotkeys and the recorder see X11 clients only: the window must be one of them, whatever
    // platform the environment asks Qt for.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return x11_display_problem();
#else
    return std::nullopt;
#endif
}

void watch_display_loss() {
#ifdef MIRVANE_X11
    install_x11_error_handlers();
    // The program always ends with _Exit: exit() comes only from a library giving up (Qt's xcb
    // plugin on a broken connection when its warning is filtered out), and must not run the
    // destructors of objects that other threads still use.
    std::atexit([] { end_after_display_loss(); });
#endif
}

void end_if_display_lost(const QString& message) {
#ifdef MIRVANE_X11
    // Qt's xcb plugin: "The X11 connection broke (error N). Did the X11 server die?" before
    // exit(1), and "The X11 connection broke: <reason> (code N)" from its Xlib I/O error handler.
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        end_after_display_loss();
#else
    (void)message;
#endif
}

bool in_wayland_session() {
    return !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

QString display_key() {
    QString name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    qsizetype colon = name.lastIndexOf(':');
    if (colon < 0)
        return name;
    QString host = name.left(colon);
    QString number = name.mid(colon + 1).section('.', 0, 0);
    if (host == "unix")
        host.clear();
    QString key = host + ":" + number;
    for (QChar& c : key)
        if (!c.isLetterOrNumber() && c != '.' && c != '-')
            c = '_';
    return key;
}

} // namespace mirvane
