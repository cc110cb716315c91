#include "app/single_instance.h"

#include "scripts/system_error_text.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvane {
namespace {

enum class LockResult { Taken, Held, Unusable };

#ifdef _WIN32
// Opens the lock file for this process alone: Windows closes it, and so lets go of it, when the
// process ends. `problem` says why the path cannot serve.
LockResult take_lock(const QString& path, std::intptr_t& handle, std::string& problem) {
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        handle = reinterpret_cast<std::intptr_t>(file);
        return LockResult::Taken;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
        return LockResult::Held;
    problem = windows_error_text(error);
    return LockResult::Unusable;
}

void release_lock(std::intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
#else
// Opens the lock file without following a symbolic link and without blocking on a pipe, and takes
// an exclusive lock on it that ends with the process. `problem` says why the path cannot serve.
LockResult take_lock(const QString& path, std::intptr_t& handle, std::string& problem) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = errno == ELOOP ? "c'est un lien symbolique" : system_error_text(errno);
        return LockResult::Unusable;
    }
    struct stat status {};
    const bool examined = ::fstat(fd, &status) == 0;
    if (!examined || !S_ISREG(status.st_mode)) {
        problem = examined ? "ce n'est pas un fichier ordinaire" : system_error_text(errno);
        ::close(fd);
        return LockResult::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        handle = fd;
        return LockResult::Taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return LockResult::Held;
    problem = system_error_text(error);
    return LockResult::Unusable;
}

void release_lock(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}
#endif

} // namespace

InstanceClaim SingleInstance::claim(const QString& display_key) {
    InstanceClaim claim;
    std::unique_ptr<SingleInstance> self(new SingleInstance);
    // Qt makes the runtime folder (XDG_RUNTIME_DIR, or a folder of its own) private to the user.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        claim.outcome = InstanceClaim::Outcome::Unguarded;
        claim.problem = "le dossier d'exécution de l'utilisateur n'est pas disponible";
        claim.instance = std::move(self);
        return claim;
    }
    const QString base = QDir(folder).filePath("mirvane-" + display_key);
    switch (take_lock(base + ".lock", self->lock_, claim.problem)) {
    case LockResult::Taken:
        QLocalServer::removeServer(base); // a socket left by a holder that died
        self->server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (self->server_.listen(base))
            self->accept_requests();
        claim.instance = std::move(self);
        return claim;
    case LockResult::Unusable:
        claim.outcome = InstanceClaim::Outcome::Unguarded;
        claim.problem = (base + ".lock").toStdString() + " : " + claim.problem;
        claim.instance = std::move(self);
        return claim;
    case LockResult::Held:
        break;
    }

    // Another instance holds the display: any connection to it is a request to show its window.
    QLocalSocket socket;
    socket.connectToServer(base);
    if (socket.waitForConnected(2000)) {
        socket.write("raise\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        claim.outcome = InstanceClaim::Outcome::OtherRaised;
    } else {
        claim.outcome = InstanceClaim::Outcome::OtherNotReached;
    }
    return claim;
}

SingleInstance::~SingleInstance() {
    if (lock_ != NO_LOCK)
        release_lock(lock_);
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
