// Watches a socket for its peer's hanging up, on a thread of its own, so that the end of a
// connection is seen at once even while nobody uses it.
#pragma once

#include <functional>
#include <thread>

namespace mirvane {

class SocketHangupWatch {
public:
    // Calls `hung_up` once, on the watch's thread, when the other end of `socket` closes. The watch
    // reads nothing from the socket: it keeps a descriptor of its own for it. Throws
    // SynthesisError when it cannot watch.
    SocketHangupWatch(int socket, std::function<void()> hung_up);
    // Stops the thread; `hung_up` is not called after this returns.
    ~SocketHangupWatch();
    SocketHangupWatch(const SocketHangupWatch&) = delete;
    SocketHangupWatch& operator=(const SocketHangupWatch&) = delete;

private:
    void run();

    int socket_ = -1;
    int wake_fd_ = -1; // written by the destructor to end the thread
    std::function<void()> hung_up_;
    std::thread thread_; // last: starts once the members above are ready
};

} // namespace mirvane
