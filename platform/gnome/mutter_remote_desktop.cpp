#include "platform/gnome/mutter_remote_desktop.h"

#include "engine/input_synthesizer.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace mirvane {
namespace {

constexpr const char* REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* REMOTE_DESKTOP_PATH = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* REMOTE_DESKTOP_SESSION = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* SCREEN_CAST = "org.gnome.Mutter.ScreenCast";
constexpr const char* SCREEN_CAST_PATH = "/org/gnome/Mutter/ScreenCast";
constexpr const char* SCREEN_CAST_SESSION = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* SCREEN_CAST_STREAM = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DISPLAY_CONFIG_PATH = "/org/gnome/Mutter/DisplayConfig";
// DisplayConfig's "layout-mode": monitors laid out in logical pixels (scaled) or in physical ones.
constexpr std::uint32_t LOGICAL_LAYOUT = 1;

// Frees an sd-bus object at the end of a scope.
struct MessageRef {
    sd_bus_message* m = nullptr;
    ~MessageRef() { sd_bus_message_unref(m); }
};
struct ErrorRef {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~ErrorRef() { sd_bus_error_free(&e); }
};

// The reason a call failed: the D-Bus error's message, or the system's for `r`.
std::string reason(const sd_bus_error& error, int r) {
    if (error.message != nullptr)
        return error.message;
    return std::strerror(r < 0 ? -r : r);
}

[[noreturn]] void fail(const std::string& what, const sd_bus_error& error, int r) {
    throw SynthesisError(what + " : " + reason(error, r));
}

sd_bus* open_session_bus() {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0)
        throw SynthesisError(std::string("impossible de joindre le bus de session D-Bus : ") + std::strerror(-r));
    return bus;
}

// What Mutter's display configuration says of each logical monitor: its first monitor's connector
// (the one a stream records) and the number of stream pixels per logical pixel.
struct LogicalMonitor {
    std::string connector;
    double scale = 1.0;
};

int read_logical_monitors(sd_bus_message* m, std::vector<LogicalMonitor>& out) {
    std::uint32_t serial = 0;
    int r = sd_bus_message_read(m, "u", &serial);
    if (r >= 0)
        r = sd_bus_message_skip(m, "a((ssss)a(siiddada{sv})a{sv})");
    if (r >= 0)
        r = sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}")) > 0) {
        std::int32_t x = 0, y = 0;
        double scale = 1.0;
        std::uint32_t transform = 0;
        int primary = 0;
        LogicalMonitor monitor;
        r = sd_bus_message_read(m, "iidub", &x, &y, &scale, &transform, &primary);
        if (r >= 0)
            r = sd_bus_message_enter_container(m, 'a', "(ssss)");
        const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial_number = nullptr;
        while (r >= 0 && (r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial_number)) > 0)
            if (monitor.connector.empty())
                monitor.connector = connector;
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        if (r >= 0)
            r = sd_bus_message_skip(m, "a{sv}");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        monitor.scale = scale;
        if (!monitor.connector.empty())
            out.push_back(monitor);
    }
    if (r >= 0)
        r = sd_bus_message_exit_container(m);
    // The layout mode, among the properties: scales apply to streams of a logical layout only.
    std::uint32_t layout_mode = LOGICAL_LAYOUT;
    if (r >= 0)
        r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read(m, "s", &key);
        if (r >= 0 && std::strcmp(key, "layout-mode") == 0)
            r = sd_bus_message_read(m, "v", "u", &layout_mode);
        else if (r >= 0)
            r = sd_bus_message_skip(m, "v");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    if (r >= 0 && layout_mode != LOGICAL_LAYOUT)
        for (LogicalMonitor& monitor : out)
            monitor.scale = 1.0;
    return r;
}

// A stream's "position" and "size" parameters: the monitor's place in the layout.
int read_stream_area(sd_bus_message* m, MonitorStream& stream) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read(m, "s", &key);
        if (r >= 0 && std::strcmp(key, "position") == 0)
            r = sd_bus_message_read(m, "v", "(ii)", &stream.x, &stream.y);
        else if (r >= 0 && std::strcmp(key, "size") == 0)
            r = sd_bus_message_read(m, "v", "(ii)", &stream.width, &stream.height);
        else if (r >= 0)
            r = sd_bus_message_skip(m, "v");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    return r;
}

int on_closed(sd_bus_message*, void* userdata, sd_bus_error*) {
    *static_cast<bool*>(userdata) = true;
    return 0;
}

} // namespace

bool mutter_remote_desktop_available() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    ErrorRef error;
    MessageRef reply;
    int has_owner = 0;
    int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error.e, &reply.m, "s", REMOTE_DESKTOP);
    if (r >= 0)
        r = sd_bus_message_read(reply.m, "b", &has_owner);
    sd_bus_flush_close_unref(bus);
    return r >= 0 && has_owner != 0;
}

MutterRemoteDesktop::MutterRemoteDesktop() : bus_(open_session_bus()) {
    try {
        ErrorRef error;
        MessageRef reply;
        int r = sd_bus_call_method(bus_, REMOTE_DESKTOP, REMOTE_DESKTOP_PATH, REMOTE_DESKTOP, "CreateSession", &error.e,
                                   &reply.m, "");
        const char* path = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert de session de contrôle à distance", error.e, r);
        session_ = path;

        r = sd_bus_match_signal(bus_, &closed_watch_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION,
                                "Closed", on_closed, &closed_);
        if (r < 0)
            fail("impossible de suivre la session de contrôle à distance", error.e, r);

        char* session_id = nullptr;
        r = sd_bus_get_property_string(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "SessionId",
                                       &error.e, &session_id);
        if (r < 0)
            fail("GNOME n'a pas donné l'identifiant de la session de contrôle à distance", error.e, r);
        std::string id(session_id);
        std::free(session_id);

        MessageRef cast;
        r = sd_bus_call_method(bus_, SCREEN_CAST, SCREEN_CAST_PATH, SCREEN_CAST, "CreateSession", &error.e, &cast.m,
                               "a{sv}", 1, "remote-desktop-session-id", "s", id.c_str());
        if (r >= 0)
            r = sd_bus_message_read(cast.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert de session de partage d'écran", error.e, r);
        cast_session_ = path;

        read_monitors();

        r = sd_bus_call_method(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "Start", &error.e,
                               nullptr, "");
        if (r < 0)
            fail("GNOME n'a pas démarré la session de contrôle à distance", error.e, r);
    } catch (...) {
        sd_bus_slot_unref(closed_watch_);
        // Mutter closes the sessions of a client that leaves the bus.
        sd_bus_flush_close_unref(bus_);
        throw;
    }
}

void MutterRemoteDesktop::read_monitors() {
    std::vector<LogicalMonitor> monitors;
    {
        ErrorRef error;
        MessageRef state;
        int r = sd_bus_call_method(bus_, DISPLAY_CONFIG, DISPLAY_CONFIG_PATH, DISPLAY_CONFIG, "GetCurrentState",
                                   &error.e, &state.m, "");
        if (r >= 0)
            r = read_logical_monitors(state.m, monitors);
        // Without the display configuration, the primary monitor ("") alone, unscaled.
        if (r < 0 || monitors.empty())
            monitors = {LogicalMonitor{"", 1.0}};
    }
    for (const LogicalMonitor& monitor : monitors) {
        ErrorRef error;
        MessageRef reply;
        int r = sd_bus_call_method(bus_, SCREEN_CAST, cast_session_.c_str(), SCREEN_CAST_SESSION, "RecordMonitor",
                                   &error.e, &reply.m, "sa{sv}", monitor.connector.c_str(), 0);
        const char* path = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert le partage de l'écran " + monitor.connector, error.e, r);
        MonitorStream stream;
        stream.path = path;
        stream.scale = monitor.scale;
        MessageRef parameters;
        r = sd_bus_get_property(bus_, SCREEN_CAST, stream.path.c_str(), SCREEN_CAST_STREAM, "Parameters", &error.e,
                                &parameters.m, "a{sv}");
        if (r >= 0)
            r = read_stream_area(parameters.m, stream);
        if (r < 0)
            fail("GNOME n'a pas donné la place de l'écran " + monitor.connector, error.e, r);
        streams_.push_back(std::move(stream));
    }
}

MutterRemoteDesktop::~MutterRemoteDesktop() {
    if (!closed_) {
        ErrorRef error;
        sd_bus_call_method(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "Stop", &error.e, nullptr,
                           "");
    }
    sd_bus_slot_unref(closed_watch_);
    sd_bus_flush_close_unref(bus_);
}

void MutterRemoteDesktop::check_open() {
    // Takes in what Mutter has sent meanwhile (its Closed signal, replies to earlier setup calls),
    // without waiting.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    if (closed_)
        throw SynthesisError("GNOME a fermé la session de contrôle à distance (le partage de l'écran a été arrêté)");
}

void MutterRemoteDesktop::notify(const char* member, const char* types, ...) {
    check_open();
    MessageRef call;
    int r =
        sd_bus_message_new_method_call(bus_, &call.m, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, member);
    if (r >= 0) {
        va_list arguments;
        va_start(arguments, types);
        r = sd_bus_message_appendv(call.m, types, arguments);
        va_end(arguments);
    }
    // Mutter's answer would only say that the call was taken: none is asked for, so that a run
    // never waits for the compositor's main loop.
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(call.m, 0);
    if (r >= 0)
        r = sd_bus_send(bus_, call.m, nullptr);
    if (r >= 0)
        r = sd_bus_flush(bus_);
    if (r < 0)
        throw SynthesisError(std::string("la session de contrôle à distance de GNOME ne répond plus : ") +
                             std::strerror(-r));
}

void MutterRemoteDesktop::move_to(std::int32_t x, std::int32_t y) {
    StreamPoint point = locate(streams_, x, y);
    if (point.stream == nullptr)
        throw SynthesisError("GNOME ne signale aucun écran");
    notify("NotifyPointerMotionAbsolute", "sdd", point.stream->path.c_str(), point.x, point.y);
}

void MutterRemoteDesktop::button(std::uint32_t button, bool down) {
    notify("NotifyPointerButton", "ib", static_cast<std::int32_t>(button), static_cast<int>(down));
}

void MutterRemoteDesktop::wheel_step(std::uint32_t axis, std::int32_t direction) {
    notify("NotifyPointerAxisDiscrete", "ui", axis, direction);
}

void MutterRemoteDesktop::key(std::uint32_t keycode, bool down) {
    notify("NotifyKeyboardKeycode", "ub", keycode, static_cast<int>(down));
}

void MutterRemoteDesktop::flush() {
    // A round trip through the session object: Mutter handles its calls in the order they came, so
    // it has handled every earlier one once it answers this.
    ErrorRef error;
    char* id = nullptr;
    if (sd_bus_get_property_string(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "SessionId",
                                   &error.e, &id) >= 0)
        std::free(id);
    check_open();
}

} // namespace mirvane
