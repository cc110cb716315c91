#include "gnome/gnome_session.h"

#include <csignal>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>

namespace mirvane::test {
namespace {

using namespace std::chrono_literals;

// Bounds for a loaded machine: Mutter starts in about a second.
constexpr auto START_TIMEOUT = 30s;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string PrivateGnomeSession::missing_programs() {
    std::string missing;
    for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "mutter", "Xwayland", "wev", "stdbuf"})
        if (!on_path(program))
            missing += std::string(missing.empty() ? "" : " ") + program;
    return missing;
}

PrivateGnomeSession::PrivateGnomeSession(const std::string& folder) : folder_(folder) {
    const std::string runtime = folder + "/runtime", home = folder + "/home";
    for (const std::string& dir : {runtime, home, folder + "/config", folder + "/data"})
        if (mkdir(dir.c_str(), 0700) != 0)
            throw std::runtime_error("cannot create " + dir);
    const std::string bus_socket = folder + "/bus";
    const char* path = std::getenv("PATH");
    e2e::Environment base = {"HOME=" + home,
                             "XDG_RUNTIME_DIR=" + runtime,
                             "XDG_CONFIG_HOME=" + folder + "/config",
                             "XDG_DATA_HOME=" + folder + "/data",
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus_socket,
                             "GSETTINGS_BACKEND=memory",
                             "LC_ALL=C.UTF-8",
                             std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};

    auto start = [&](std::vector<std::string> argv, const std::string& log) {
        processes_.push_back(std::make_unique<e2e::ChildProcess>(argv, base, folder + "/" + log));
    };
    start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus_socket}, "dbus.log");
    if (!e2e::wait_until([&] { return std::filesystem::exists(bus_socket); }, START_TIMEOUT))
        throw std::runtime_error("the private D-Bus session bus did not start");
    start({"pipewire"}, "pipewire.log");
    pipewire_ = processes_.back().get();
    if (!e2e::wait_until([&] { return std::filesystem::exists(runtime + "/pipewire-0"); }, START_TIMEOUT))
        throw std::runtime_error("PipeWire did not start: " + e2e::read_file(folder + "/pipewire.log"));
    start({"wireplumber"}, "wireplumber.log");
    start({"mutter", "--headless", "--wayland", "--virtual-monitor", "1280x720"}, "mutter.log");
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
        START_TIMEOUT);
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
    for (const std::string& entry : environment_) {
        std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    if (!e2e::wait_until([] { return mutter_remote_desktop_available(); }, START_TIMEOUT))
        throw std::runtime_error("Mutter's remote desktop did not appear on the bus:\n" + log());
    // Mutter creates a session's keyboard and pointer when they are first used.
    devices_ = std::make_unique<MutterRemoteDesktop>();
    devices_->move_to(640, 360);
    devices_->key(KEY_LEFTSHIFT, true);
    devices_->key(KEY_LEFTSHIFT, false);
    devices_->flush();
}

PrivateGnomeSession::~PrivateGnomeSession() {
    devices_.reset();
    while (!processes_.empty())
        processes_.pop_back();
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
}

std::string PrivateGnomeSession::log() const {
    return e2e::read_file(folder_ + "/mutter.log");
}

} // namespace mirvane::test
