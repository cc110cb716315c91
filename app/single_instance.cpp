#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace mirvane {

SingleInstance::SingleInstance(const QString& base_path) : lock_(base_path + ".lock") {
    // The lock is never stale while its holder lives; a holder that died (a lost display ends the
    // process without clean-up) leaves a lock that QLockFile recognises and takes over.
    lock_.setStaleLockTime(0);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& display_key) {
    // Qt makes the runtime folder (XDG_RUNTIME_DIR, or a folder of its own) private to the user.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString base = QDir(folder).filePath("mirvane-" + display_key);
    std::unique_ptr<SingleInstance> self(new SingleInstance(base));
    if (folder.isEmpty() || self->lock_.tryLock(0)) {
        if (!folder.isEmpty()) {
            QLocalServer::removeServer(base); // a socket left by a holder that died
            self->server_.setSocketOptions(QLocalServer::UserAccessOption);
            if (self->server_.listen(base))
                self->accept_requests();
        }
        return self;
    }
    if (self->lock_.error() != QLockFile::LockFailedError)
        return self; // the folder cannot be used: run unguarded

    // Another instance holds the display: any connection to it is a request to show its window.
    // It may still be starting, its socket not yet listening: then the window is shown anyway.
    QLocalSocket socket;
    socket.connectToServer(base);
    if (socket.waitForConnected(2000)) {
        socket.write("raise\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    return nullptr;
}

void SingleInstance::accept_requests() {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_.nextPendingConnection()) {
            connection->close();
            connection->deleteLater();
            if (raise_)
                raise_();
        }
    });
}

} // namespace mirvane
