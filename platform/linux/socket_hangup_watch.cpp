#include "platform/linux/socket_hangup_watch.h"

#include "engine/input_synthesizer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mirvane {

SocketHangupWatch::SocketHangupWatch(int socket, std::function<void()> hung_up) : hung_up_(std::move(hung_up)) {
    socket_ = fcntl(socket, F_DUPFD_CLOEXEC, 3);
    wake_fd_ = eventfd(0, EFD_CLOEXEC);
    if (socket_ < 0 || wake_fd_ < 0) {
        const int error = errno;
        if (socket_ >= 0)
            close(socket_);
        if (wake_fd_ >= 0)
            close(wake_fd_);
        throw SynthesisError(std::string("impossible de suivre la connexion au compositeur : ") +
                             std::strerror(error));
    }
    thread_ = std::thread([this] { run(); });
}

SocketHangupWatch::~SocketHangupWatch() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_fd_, &one, sizeof one);
    thread_.join();
    close(socket_);
    close(wake_fd_);
}

void SocketHangupWatch::run() {
    // Only the hang-up is asked for: what the peer sends does not wake the thread.
    pollfd fds[2] = {{socket_, POLLRDHUP, 0}, {wake_fd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0) {
            hung_up_();
            return;
        }
    }
}

} // namespace mirvane
