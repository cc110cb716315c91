#include "platform/gnome/mutter_session_watch.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/input_synthesizer.h"
#include "platform/gnome/sd_bus_wait.h"

#include <systemd/sd-bus.h>

#include <sys/eventfd.h>
#include <unistd.h>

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
        switch (process_and_wait(bus_, wake_fd_)) {
        case BusWait::Received:
            break;
        case BusWait::Broken: // the bus is gone, and the session with it
            fire();
            return;
        case BusWait::Woken:
            return;
        }
    }
}

} // namespace mirvane
