#include "platform/kde/kwin_eis.h"

#include "engine/input_synthesizer.h"
#include "platform/gnome/mutter_screen_layout.h"
#include "platform/gnome/sd_bus_refs.h"
#include "platform/linux/socket_hangup_watch.h"

#include <libei.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirvane {
namespace {

constexpr const char* KWIN = "org.kde.KWin";
constexpr const char* EIS_PATH = "/org/kde/KWin/EIS/RemoteDesktop";
constexpr const char* EIS_INTERFACE = "org.kde.KWin.EIS.RemoteDesktop";
// connectToEIS's capabilities, as the RemoteDesktop portal numbers its device types.
constexpr int KEYBOARD = 1, POINTER = 2;
// One wheel step, in libei's discrete scroll units.
constexpr std::int32_t WHEEL_STEP = 120;
// Pings out at once before a frame waits for an answer.
constexpr std::size_t PINGS_IN_FLIGHT = 2;
// How long KWin may keep silent while this connection waits for it: far more than a loaded
// machine needs, so that only a KWin that no longer works ends a run.
constexpr auto LONGEST_SILENCE = std::chrono::seconds(25);
constexpr const char* CLOSED = "KWin a fermé la connexion de saisie émulée";

sd_bus* open_session_bus() {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0)
        throw SynthesisError(std::string("impossible de joindre le bus de session D-Bus : ") + std::strerror(-r));
    return bus;
}

} // namespace

bool kwin_eis_available() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    ErrorRef error;
    MessageRef reply;
    const char* xml = nullptr;
    int r = sd_bus_call_method(bus, KWIN, EIS_PATH, "org.freedesktop.DBus.Introspectable", "Introspect", &error.e,
                               &reply.m, "");
    if (r >= 0)
        r = sd_bus_message_read(reply.m, "s", &xml);
    const bool found = r >= 0 && std::strstr(xml, EIS_INTERFACE) != nullptr;
    sd_bus_flush_close_unref(bus);
    return found;
}

KwinEis::KwinEis() : bus_(open_session_bus()) {
    try {
        ErrorRef error;
        MessageRef reply;
        int fd = -1;
        int r = sd_bus_call_method(bus_, KWIN, EIS_PATH, EIS_INTERFACE, "connectToEIS", &error.e, &reply.m, "i",
                                   KEYBOARD | POINTER);
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "hi", &fd, &cookie_);
        if (r < 0)
            throw SynthesisError(std::string("KWin n'a pas ouvert de connexion de saisie émulée : ") +
                                 (error.e.message != nullptr ? error.e.message : std::strerror(-r)));
        // The reply owns its descriptor; libei takes a copy of its own.
        const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (own < 0)
            throw SynthesisError(std::string("connexion de saisie émulée inutilisable : ") + std::strerror(errno));
        ei_ = ei_new_sender(nullptr);
        if (ei_ == nullptr) {
            close(own);
            throw SynthesisError("mémoire insuffisante pour la connexion de saisie émulée");
        }
        // KWin's end of the connection, seen at once, even in a long pause of the run.
        watch_ = std::make_unique<SocketHangupWatch>(own, [this] { closed_now(); });
        // The program writes nothing to the console: libei's messages are dropped.
        ei_log_set_handler(ei_, [](ei*, ei_log_priority, const char*, ei_log_context*) {});
        ei_configure_name(ei_, "Mirvane");
        r = ei_setup_backend_fd(ei_, own);
        if (r < 0)
            throw SynthesisError(std::string("connexion de saisie émulée inutilisable : ") + std::strerror(-r));
        wait(Wait::ForDevices);
    } catch (...) {
        disconnect();
        throw;
    }
}

KwinEis::~KwinEis() {
    disconnect();
}

void KwinEis::disconnect() {
    watch_.reset();
    if (pointer_ != nullptr)
        ei_device_unref(pointer_);
    if (keyboard_ != nullptr)
        ei_device_unref(keyboard_);
    if (seat_ != nullptr)
        ei_seat_unref(seat_);
    pointer_ = keyboard_ = nullptr;
    seat_ = nullptr;
    // Closes the socket: KWin drops the client, letting go of what its devices held.
    if (ei_ != nullptr)
        ei_unref(ei_);
    ei_ = nullptr;
    if (bus_ != nullptr) {
        // And the context that served it; KWin drops it too when this connection leaves the bus.
        if (cookie_ != 0)
            sd_bus_call_method(bus_, KWIN, EIS_PATH, EIS_INTERFACE, "disconnect", nullptr, nullptr, "i", cookie_);
        sd_bus_flush_close_unref(bus_);
    }
    bus_ = nullptr;
}

void KwinEis::process(int timeout_ms) {
    pollfd fd{ei_get_fd(ei_), POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) > 0)
        ei_dispatch(ei_);
    while (ei_event* event = ei_get_event(ei_)) {
        ei_device* device = ei_event_get_device(event);
        switch (ei_event_get_type(event)) {
        case EI_EVENT_DISCONNECT:
            closed_now();
            break;
        case EI_EVENT_SEAT_ADDED:
            if (seat_ == nullptr) {
                seat_ = ei_seat_ref(ei_event_get_seat(event));
                ei_seat_bind_capabilities(seat_, EI_DEVICE_CAP_POINTER_ABSOLUTE, EI_DEVICE_CAP_BUTTON,
                                          EI_DEVICE_CAP_SCROLL, EI_DEVICE_CAP_KEYBOARD, nullptr);
            }
            break;
        case EI_EVENT_SEAT_REMOVED:
            if (ei_event_get_seat(event) == seat_)
                seat_ = ei_seat_unref(seat_);
            break;
        case EI_EVENT_DEVICE_ADDED:
            if (pointer_ == nullptr && ei_device_has_capability(device, EI_DEVICE_CAP_POINTER_ABSOLUTE)) {
                pointer_ = ei_device_ref(device);
                pointer_resumed_ = false;
            } else if (keyboard_ == nullptr && ei_device_has_capability(device, EI_DEVICE_CAP_KEYBOARD)) {
                keyboard_ = ei_device_ref(device);
                keyboard_resumed_ = false;
            }
            break;
        case EI_EVENT_DEVICE_REMOVED:
            if (device == pointer_)
                pointer_ = ei_device_unref(pointer_);
            else if (device == keyboard_)
                keyboard_ = ei_device_unref(keyboard_);
            break;
        case EI_EVENT_DEVICE_RESUMED:
        case EI_EVENT_DEVICE_PAUSED: {
            const bool resumed = ei_event_get_type(event) == EI_EVENT_DEVICE_RESUMED;
            bool* state = device == pointer_ ? &pointer_resumed_ : device == keyboard_ ? &keyboard_resumed_ : nullptr;
            if (state != nullptr) {
                *state = resumed;
                // KWin lets go of what a device holds a second after it stops emulating: it
                // emulates from its resumption to the end of the connection.
                if (resumed)
                    ei_device_start_emulating(device, ++sequence_);
            }
            break;
        }
        case EI_EVENT_PONG:
            if (pings_out_ > 0)
                --pings_out_;
            break;
        default:
            break;
        }
        ei_event_unref(event);
    }
}

bool KwinEis::ready() const {
    return pointer_ != nullptr && pointer_resumed_ && keyboard_ != nullptr && keyboard_resumed_;
}

void KwinEis::wait(Wait what) {
    const auto deadline = std::chrono::steady_clock::now() + LONGEST_SILENCE;
    for (;;) {
        if (closed_)
            throw SynthesisError(CLOSED);
        if (what == Wait::ForDevices ? ready() : pings_out_ < PINGS_IN_FLIGHT)
            return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw SynthesisError(what == Wait::ForDevices ? "KWin n'a pas donné de souris et de clavier émulés"
                                                          : "KWin ne répond plus à la connexion de saisie émulée");
        process(static_cast<int>(left.count()) + 1);
    }
}

void KwinEis::make_ready() {
    // What KWin sent meanwhile, without waiting: its end, a device replaced.
    process(0);
    if (closed_ || !ready())
        wait(Wait::ForDevices);
}

void KwinEis::sent(ei_device* device) {
    ei_device_frame(device, ei_now(ei_));
    if (++frames_ < FRAMES_PER_PING)
        return;
    frames_ = 0;
    ping();
    wait(Wait::ForAnswers);
}

void KwinEis::ping() {
    if (closed_)
        throw SynthesisError(CLOSED);
    struct ei_ping* ping = ei_new_ping(ei_); // a struct and a function of the same name
    if (ping == nullptr)
        throw SynthesisError("mémoire insuffisante pour la connexion de saisie émulée");
    ei_ping(ping);
    ei_ping_unref(ping);
    ++pings_out_;
}

void KwinEis::move_to(std::int32_t x, std::int32_t y) {
    make_ready();
    std::vector<MonitorStream> monitors;
    for (std::size_t i = 0; ei_region* region = ei_device_get_region(pointer_, i); ++i)
        monitors.push_back(MonitorStream{{},
                                         static_cast<std::int32_t>(ei_region_get_x(region)),
                                         static_cast<std::int32_t>(ei_region_get_y(region)),
                                         static_cast<std::int32_t>(ei_region_get_width(region)),
                                         static_cast<std::int32_t>(ei_region_get_height(region)),
                                         1.0});
    StreamPoint point = locate(monitors, x, y);
    if (point.stream == nullptr)
        throw SynthesisError("KWin ne signale aucun écran");
    ei_device_pointer_motion_absolute(pointer_, point.stream->x + point.x, point.stream->y + point.y);
    sent(pointer_);
}

void KwinEis::button(std::uint32_t button, bool down) {
    make_ready();
    ei_device_button_button(pointer_, button, down);
    sent(pointer_);
}

void KwinEis::wheel(std::int32_t dx, std::int32_t dy) {
    make_ready();
    ei_device_scroll_discrete(pointer_, dx * WHEEL_STEP, dy * WHEEL_STEP);
    sent(pointer_);
}

void KwinEis::key(std::uint32_t keycode, bool down) {
    make_ready();
    ei_device_keyboard_key(keyboard_, keycode, down);
    sent(keyboard_);
}

void KwinEis::flush() {
    process(0);
    ping();
    frames_ = 0;
    // KWin answers in order: once every ping has come back, every event before them is performed.
    const auto deadline = std::chrono::steady_clock::now() + LONGEST_SILENCE;
    while (pings_out_ > 0 && !closed_ && std::chrono::steady_clock::now() < deadline)
        process(100);
    if (closed_)
        throw SynthesisError(CLOSED);
    if (pings_out_ > 0)
        throw SynthesisError("KWin ne répond plus à la connexion de saisie émulée");
}

void KwinEis::closed_now() {
    closed_ = true;
    std::lock_guard lock(closed_lock_);
    if (auto closed = std::exchange(closed_callback_, {}))
        closed(CLOSED);
}

void KwinEis::on_closed(std::function<void(const std::string& reason)> closed) {
    {
        std::lock_guard lock(closed_lock_);
        closed_callback_ = std::move(closed);
    }
    if (closed_)
        closed_now();
}

} // namespace mirvane
