#include "gnome/gnome_session.h"

#include "wayland/private_bus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <regex>
#include <stdexcept>

namespace mirvane::test {
std::string PrivateGnomeSession::missing_programs() {
    return test::missing_programs({"dbus-daemon", "pipewire", "wireplumber", "mutter", "Xwayland", "wev", "stdbuf"});
}

PrivateGnomeSession::PrivateGnomeSession(const std::string& folder, const std::vector<std::string>& monitors)
    : folder_(folder) {
    e2e::Environment base = private_environment(folder);
    base.push_back("GSETTINGS_BACKEND=memory");
    const std::string runtime = folder + "/runtime";

    processes_.push_back(start_private_bus(folder, base));
    auto start = [&](std::vector<std::string> argv, const std::string& log) {
        processes_.push_back(std::make_unique<e2e::ChildProcess>(argv, base, folder + "/" + log));
    };
    start({"pipewire"}, "pipewire.log");
    pipewire_ = processes_.back().get();
    if (!e2e::wait_until([&] { return std::filesystem::exists(runtime + "/pipewire-0"); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("PipeWire did not start: " + e2e::read_file(folder + "/pipewire.log"));
    start({"wireplumber"}, "wireplumber.log");
    std::vector<std::string> mutter = {"mutter", "--headless", "--wayland"};
    for (const std::string& size : monitors) {
        mutter.push_back("--virtual-monitor");
        mutter.push_back(size);
    }
    start(mutter, "mutter.log");
    mutter_pid_ = processes_.back()->pid();

    // Xwayland's display and Mutter's services, once Mutter says it has both.
    static const std::regex x_display_line("Using public X11 display (:[0-9]+)");
    std::smatch match;
    std::string mutter_log;
    bool up = e2e::wait_until(
        [&] {
            mutter_log = e2e::read_file(folder + "/mutter.log");
            return std::regex_search(mutter_log, match, x_display_line) &&
                   mutter_log.find("Using Wayland display name") != std::string::npos;
        },
        SESSION_START_TIMEOUT);
    if (!up)
        throw std::runtime_error("Mutter did not start:\n" + mutter_log);
    x_display_ = match[1];
    std::string xauthority;
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth."))
            xauthority = entry.path().string();

    environment_ = base;
    environment_.push_back("WAYLAND_DISPLAY=wayland-0");
    environment_.push_back("XDG_SESSION_TYPE=wayland");
    environment_.push_back("DISPLAY=" + x_display_);
    environment_.push_back("XAUTHORITY=" + xauthority);
    export_environment(environment_);
    if (!e2e::wait_until([] { return mutter_remote_desktop_available(); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("Mutter's remote desktop did not appear on the bus:\n" + log());
    open_devices();
}

void PrivateGnomeSession::open_devices() {
    // Mutter creates a session's keyboard and pointer when they are first used.
    devices_.reset();
    devices_ = std::make_unique<MutterRemoteDesktop>();
    devices_->move_to(640, 360);
    devices_->key(KEY_LEFTSHIFT, true);
    devices_->key(KEY_LEFTSHIFT, false);
    devices_->flush();
}

PrivateGnomeSession::~PrivateGnomeSession() {
    devices_.reset();
    stop_in_reverse(processes_);
}

namespace {

// The child nodes of `path` on Mutter's service `service`: each session is one while it is open.
int count_sessions(const char* service, const char* path) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return -1;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const char* xml = nullptr;
    int count = -1;
    if (sd_bus_call_method(bus, service, path, "org.freedesktop.DBus.Introspectable", "Introspect", &error, &reply,
                           "") >= 0 &&
        sd_bus_message_read(reply, "s", &xml) >= 0) {
        count = 0;
        for (const char* p = xml; (p = std::strstr(p, "<node name=")) != nullptr; ++p)
            ++count;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return count;
}

} // namespace

int open_remote_desktop_sessions() {
    return count_sessions("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop/Session");
}

int open_screen_cast_sessions() {
    return count_sessions("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast/Session");
}

void PrivateGnomeSession::kill_pipewire() {
    pipewire_->send_signal(SIGKILL);
    pipewire_->wait_for_end(std::chrono::seconds(10));
}

namespace {

constexpr const char* DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DISPLAY_CONFIG_PATH = "/org/gnome/Mutter/DisplayConfig";

// A monitor as GetCurrentState tells it: its connector, its current mode (its preferred one when it
// is off) and that mode's width.
struct MonitorMode {
    std::string connector, mode;
    std::int32_t width = 0;
};

// Reads GetCurrentState's serial and monitors; returns sd-bus's result.
int read_monitor_modes(sd_bus_message* m, std::uint32_t& serial, std::vector<MonitorMode>& out) {
    int r = sd_bus_message_read(m, "u", &serial);
    if (r >= 0)
        r = sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}")) > 0) {
        MonitorMode monitor;
        const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial_number = nullptr;
        r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial_number);
        if (r >= 0) {
            monitor.connector = connector;
            r = sd_bus_message_enter_container(m, 'a', "(siiddada{sv})");
        }
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "siiddada{sv}")) > 0) {
            const char* id = nullptr;
            std::int32_t width = 0, height = 0;
            double refresh = 0, scale = 0;
            r = sd_bus_message_read(m, "siidd", &id, &width, &height, &refresh, &scale);
            if (r >= 0)
                r = sd_bus_message_skip(m, "ad");
            if (r >= 0)
                r = sd_bus_message_enter_container(m, 'a', "{sv}");
            while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
                const char* key = nullptr;
                int set = 0;
                r = sd_bus_message_read(m, "s", &key);
                if (r >= 0 && (std::strcmp(key, "is-current") == 0 || std::strcmp(key, "is-preferred") == 0)) {
                    r = sd_bus_message_read(m, "v", "b", &set);
                    if (set && (monitor.mode.empty() || std::strcmp(key, "is-current") == 0)) {
                        monitor.mode = id;
                        monitor.width = width;
                    }
                } else if (r >= 0) {
                    r = sd_bus_message_skip(m, "v");
                }
                if (r >= 0)
                    r = sd_bus_message_exit_container(m);
            }
            if (r >= 0)
                r = sd_bus_message_exit_container(m); // the properties
            if (r >= 0)
                r = sd_bus_message_exit_container(m); // the mode
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(m); // the modes
        if (r >= 0)
            r = sd_bus_message_skip(m, "a{sv}");
        if (r >= 0)
            r = sd_bus_message_exit_container(m); // the monitor
        out.push_back(monitor);
    }
    return r;
}

} // namespace

void PrivateGnomeSession::arrange_monitors(const std::vector<std::string>& connectors) {
    sd_bus* bus = nullptr;
    sd_bus_message *state = nullptr, *call = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t serial = 0;
    std::vector<MonitorMode> monitors;
    int r = sd_bus_open_user(&bus);
    if (r >= 0)
        r = sd_bus_call_method(bus, DISPLAY_CONFIG, DISPLAY_CONFIG_PATH, DISPLAY_CONFIG, "GetCurrentState", &error,
                               &state, "");
    if (r >= 0)
        r = read_monitor_modes(state, serial, monitors);
    // ApplyMonitorsConfig(serial, method 1: for now, logical monitors (x, y, scale, transform,
    // primary, [(connector, mode, properties)]), properties).
    if (r >= 0)
        r = sd_bus_message_new_method_call(bus, &call, DISPLAY_CONFIG, DISPLAY_CONFIG_PATH, DISPLAY_CONFIG,
                                           "ApplyMonitorsConfig");
    if (r >= 0)
        r = sd_bus_message_append(call, "uu", serial, 1u);
    if (r >= 0)
        r = sd_bus_message_open_container(call, 'a', "(iiduba(ssa{sv}))");
    std::int32_t x = 0;
    for (const std::string& connector : connectors) {
        auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const MonitorMode& m) { return m.connector == connector; });
        if (monitor == monitors.end() || monitor->mode.empty()) {
            r = -ENOENT;
            break;
        }
        if (r >= 0)
            r = sd_bus_message_append(call, "(iiduba(ssa{sv}))", x, 0, 1.0, 0u, x == 0, 1, connector.c_str(),
                                      monitor->mode.c_str(), 0);
        x += monitor->width;
    }
    if (r >= 0)
        r = sd_bus_message_close_container(call);
    if (r >= 0)
        r = sd_bus_message_append(call, "a{sv}", 0);
    if (r >= 0)
        r = sd_bus_call(bus, call, 0, &error, nullptr);
    const std::string reason = error.message != nullptr ? error.message : std::strerror(r < 0 ? -r : 0);
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    sd_bus_message_unref(state);
    sd_bus_flush_close_unref(bus);
    if (r < 0)
        throw std::runtime_error("the monitors could not be laid out anew: " + reason);
    open_devices();
}

std::string PrivateGnomeSession::log() const {
    return e2e::read_file(folder_ + "/mutter.log");
}

} // namespace mirvane::test
