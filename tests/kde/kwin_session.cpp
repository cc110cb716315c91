#include "kde/kwin_session.h"

#include <X11/Xlib.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/input-event-codes.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::test {
namespace {

using namespace std::chrono_literals;

// Bounds for a loaded machine: KWin starts in about a second.
constexpr auto START_TIMEOUT = 30s;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace

std::string PrivateKwinSession::missing_programs() {
    std::string missing;
    for (const char* program : {"dbus-daemon", "kwin_wayland", "Xwayland", "wev", "stdbuf"})
        if (!on_path(program))
            missing += std::string(missing.empty() ? "" : " ") + program;
    return missing;
}

PrivateKwinSession::PrivateKwinSession(const std::string& folder, int outputs) : folder_(folder), outputs_(outputs) {
    const std::string runtime = folder + "/runtime", home_folder = folder + "/home";
    for (const std::string& dir : {runtime, home_folder, folder + "/config", folder + "/data"})
        if (mkdir(dir.c_str(), 0700) != 0)
            throw std::runtime_error("cannot create " + dir);
    const std::string bus_socket = folder + "/bus";
    const char* path = std::getenv("PATH");
    e2e::Environment base = {"HOME=" + home_folder,
                             "XDG_RUNTIME_DIR=" + runtime,
                             "XDG_CONFIG_HOME=" + folder + "/config",
                             "XDG_DATA_HOME=" + folder + "/data",
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus_socket,
                             "LC_ALL=C.UTF-8",
                             std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};

    processes_.push_back(std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + bus_socket},
        base, folder + "/dbus.log"));
    if (!e2e::wait_until([&] { return std::filesystem::exists(bus_socket); }, START_TIMEOUT))
        throw std::runtime_error("the private D-Bus session bus did not start");

    // KWin gives the program it starts the session's environment, its X display among them: the
    // program writes it down, then stays until KWin is gone, so that KWin does not end with it.
    const std::string session_env = folder + "/session.env";
    const std::string session_program = "sh -c 'env > " + session_env + ".part && mv " + session_env + ".part " +
                                        session_env + "; while kill -0 $PPID 2>/dev/null; do sleep 1; done'";
    // KWin's log tells of each emulated input client that comes and goes (and of all they send).
    e2e::Environment kwin_environment = base;
    kwin_environment.push_back("QT_LOGGING_RULES=kwin_libeis.debug=true");
    processes_.push_back(std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{"kwin_wayland", "--virtual", "--xwayland", "--no-lockscreen", "--no-global-shortcuts",
                                 "--width", "1280", "--height", "720", "--output-count", std::to_string(outputs),
                                 "--socket", "wayland-0", "--exit-with-session", session_program},
        kwin_environment, folder + "/kwin.log"));
    if (!e2e::wait_until([&] { return std::filesystem::exists(session_env); }, START_TIMEOUT))
        throw std::runtime_error("KWin did not start:\n" + log());

    environment_ = base;
    std::ifstream env(session_env);
    std::string line;
    while (std::getline(env, line))
        if (line.starts_with("DISPLAY=") || line.starts_with("XAUTHORITY=") || line.starts_with("WAYLAND_DISPLAY="))
            environment_.push_back(line);
    environment_.push_back("XDG_SESSION_TYPE=wayland");
    environment_.push_back("XDG_CURRENT_DESKTOP=KDE");
    for (const std::string& entry : environment_) {
        std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // KWin starts Xwayland when a first X client connects (the code under test reads its keymap):
    // one connects now, so that a session whose Xwayland cannot start says so here.
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        throw std::runtime_error("KWin's Xwayland did not start:\n" + log());
    XCloseDisplay(x);
    if (!e2e::wait_until([] { return kwin_eis_available(); }, START_TIMEOUT))
        throw std::runtime_error("KWin's emulated input server did not appear on the bus:\n" + log());
    devices_ = std::make_unique<KwinEis>();
    devices_->move_to(home().first, home().second);
    devices_->key(KEY_LEFTSHIFT, true);
    devices_->key(KEY_LEFTSHIFT, false);
    devices_->flush();
}

PrivateKwinSession::~PrivateKwinSession() {
    devices_.reset();
    while (!processes_.empty())
        processes_.pop_back();
}

void PrivateKwinSession::end_connection(int cookie) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        throw std::runtime_error("the private session bus cannot be reached");
    sd_bus_call_method(bus, "org.kde.KWin", "/org/kde/KWin/EIS/RemoteDesktop", "org.kde.KWin.EIS.RemoteDesktop",
                       "disconnect", nullptr, nullptr, "i", cookie);
    sd_bus_flush_close_unref(bus);
}

std::string PrivateKwinSession::log() const {
    return e2e::read_file(folder_ + "/kwin.log");
}

int PrivateKwinSession::emulated_input_clients() const {
    const std::string kwin = log();
    auto count = [&](const std::string& line) {
        int n = 0;
        for (std::size_t at = kwin.find(line); at != std::string::npos; at = kwin.find(line, at + 1))
            ++n;
        return n;
    };
    return count("New eis client") - count("Client disconnected");
}

} // namespace mirvane::test
