#include "platform/gnome/mutter_session_watch.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/input_synthesizer.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mirvane {
namespace {

constexpr const char* REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop";

} // namespace

// The signals' handlers, with the watch as their user data.
struct MutterSessionSignals {
    static int closed(sd_bus_message*, void* watch, sd_bus_error*) {
        static_cast<MutterSessionWatch*>(watch)->fire();
        return 0;
    }
    // Mutter's service has left the bus when its name has no new owner.
    static int owner_changed(sd_bus_message* message, void* watch, sd_bus_error*) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) >= 0 && new_owner != nullptr &&
            *new_owner == '\0')
            static_cast<MutterSessionWatch*>(watch)->fire();
        return 0;
    }
};

MutterSessionWatch::MutterSessionWatch(const std::string& session_path, std::function<void()> closed)
    : closed_(std::move(closed)) {
    int r = open_user_bus(&bus_);
    if (r >= 0) {
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        r = wake_fd_ < 0 ? -errno : 0;
    }
    if (r >= 0)
        r = sd_bus_match_signal(bus_, &closed_match_, REMOTE_DESKTOP, session_path.c_str(),
                                "org.gnome.Mutter.RemoteDesktop.Session", "Closed", MutterSessionSignals::closed, this);
    if (r >= 0) {
        const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop."
                                              "DBus',member='NameOwnerChanged',arg0='") +
                                  REMOTE_DESKTOP + "'";
        r = sd_bus_add_match(bus_, &owner_match_, match.c_str(), MutterSessionSignals::owner_changed, this);
    }
    if (r < 0) {
        sd_bus_slot_unref(owner_match_);
        sd_bus_slot_unref(closed_match_);
        sd_bus_flush_close_unref(bus_);
        if (wake_fd_ >= 0)
            close(wake_fd_);
        throw SynthesisError(std::string("impossible de suivre la session de contrôle à distance : ") +
                             std::strerror(-r));
    }
    thread_ = std::thread([this] { run(); });
}

MutterSessionWatch::~MutterSessionWatch() {
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    thread_.join();
    sd_bus_slot_unref(owner_match_);
    sd_bus_slot_unref(closed_match_);
    sd_bus_flush_close_unref(bus_);
    close(wake_fd_);
}

void MutterSessionWatch::fire() {
    if (fired_)
        return;
    fired_ = true;
    closed_();
}

void MutterSessionWatch::run() {
    for (;;) {
        int r = 0;
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {
        }
        if (r < 0) { // the bus is gone, and the session with it
            fire();
            return;
        }
        std::uint64_t timeout = 0;
        sd_bus_get_timeout(bus_, &timeout);
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {wake_fd_, POLLIN, 0}};
        int wait_ms = -1;
        if (timeout != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts); // sd-bus's timeouts are on this clock, in us
            const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
            wait_ms = timeout <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((timeout - now) / 1000 + 1, 60000));
        }
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
    }
}

} // namespace mirvane
