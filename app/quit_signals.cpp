#include "app/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirvane {
namespace {

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// [0] is written by the signal handler, [1] read by the UI thread; -1 when no QuitSignals exists.
int channel[2] = {-1, -1};

// Async-signal-safe: one byte into a non-blocking socket. A full socket already holds a request.
extern "C" void on_quit_signal(int signal_number) {
    int saved_errno = errno;
    char byte = static_cast<char>(signal_number);
    [[maybe_unused]] ssize_t written = write(channel[0], &byte, 1);
    errno = saved_errno;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), quit_(std::move(quit)) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, channel) != 0) {
        channel[0] = channel[1] = -1;
        return; // the signals keep their default actions
    }
    notifier_ = new QSocketNotifier(channel[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : QUIT_SIGNALS)
        sigaction(signal_number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (notifier_ == nullptr)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal_number : QUIT_SIGNALS)
        sigaction(signal_number, &action, nullptr);
    delete notifier_;
    close(channel[0]);
    close(channel[1]);
    channel[0] = channel[1] = -1;
}

void QuitSignals::drain() {
    char bytes[16];
    bool requested = false;
    while (read(channel[1], bytes, sizeof bytes) > 0)
        requested = true;
    if (requested && quit_)
        quit_();
}

} // namespace mirvane
