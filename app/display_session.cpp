#include "app/display_session.h"

#include "engine/exit_path.h"

#include <QByteArray>

namespace mirvane {
namespace {

// The back end that prepare_display() was given: Qt's message handler, a plain function, reaches
// it here.
InputBackend* session_backend = nullptr;

} // namespace

std::optional<std::string> prepare_display(InputBackend& backend) {
    session_backend = &backend;
    if (const char* platform = backend.window_platform())
        qputenv("QT_QPA_PLATFORM", platform);
    return backend.display_problem();
}

void watch_display_loss() {
    if (session_backend != nullptr)
        session_backend->watch_display_loss();
}

void end_if_display_lost(const QString& message) {
    if (session_backend != nullptr && session_backend->reports_display_loss(message.toStdString()))
        exit_at_once(1);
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
