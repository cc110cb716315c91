#include "kde/kwin_session.h"

#include "wayland/private_bus.h"

#include <X11/Xlib.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <linux/input-event-codes.h>
#include <stdexcept>

namespace mirvane::test {
std::string PrivateKwinSession::missing_programs() {
    return test::missing_programs({"dbus-daemon", "kwin_wayland", "Xwayland", "wev", "stdbuf"});
}

PrivateKwinSession::PrivateKwinSession(const std::string& folder, int outputs) : folder_(folder), outputs_(outputs) {
    const e2e::Environment base = private_environment(folder);
    processes_.push_back(start_private_bus(folder, base));

    // KWin gives the program it starts the session's environment, its X display among them: the
    // program writes it down, then stays until KWin is gone, so that KWin does not end with it.
    const std::string session_env = folder + "/session.env";
    const std::string session_program = "sh -c 'env > " + session_env + ".part && mv " + session_env + ".part " +
                                        session_env + "; while kill -0 $PPID 2>/dev/null; do sleep 1; done'";
    // Plasma holds the pointer at the border between two outputs until it is pushed on by 100 px
    // (and in a corner): off, so that a move lands where it is sent, as under a mouse that
    // moves on.
    std::ofstream(folder + "/config/kwinrc") << "[EdgeBarrier]\nEdgeBarrier=0\nCornerBarrier=false\n";
    // KWin's log tells of each emulated input client that comes and goes (and of all they send).
    e2e::Environment kwin_environment = base;
    kwin_environment.push_back("QT_LOGGING_RULES=kwin_libeis.debug=true");
    processes_.push_back(std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{"kwin_wayland", "--virtual", "--xwayland", "--no-lockscreen", "--no-global-shortcuts",
                                 "--width", "1280", "--height", "720", "--output-count", std::to_string(outputs),
                                 "--socket", "wayland-0", "--exit-with-session", session_program},
        kwin_environment, folder + "/kwin.log"));
    if (!e2e::wait_until([&] { return std::filesystem::exists(session_env); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("KWin did not start:\n" + log());

    environment_ = base;
    std::ifstream env(session_env);
    std::string line;
    while (std::getline(env, line))
        if (line.starts_with("DISPLAY=") || line.starts_with("XAUTHORITY=") || line.starts_with("WAYLAND_DISPLAY="))
            environment_.push_back(line);
    environment_.push_back("XDG_SESSION_TYPE=wayland");
    environment_.push_back("XDG_CURRENT_DESKTOP=KDE");
    export_environment(environment_);
    // KWin starts Xwayland when a first X client connects (the code under test reads its keymap):
    // one connects now, so that a session whose Xwayland cannot start says so here.
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        throw std::runtime_error("KWin's Xwayland did not start:\n" + log());
    XCloseDisplay(x);
    if (!e2e::wait_until([] { return kwin_eis_available(); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("KWin's emulated input server did not appear on the bus:\n" + log());
    devices_ = std::make_unique<KwinEis>();
    devices_->move_to(home().first, home().second);
    devices_->key(KEY_LEFTSHIFT, true);
    devices_->key(KEY_LEFTSHIFT, false);
    devices_->flush();
}

PrivateKwinSession::~PrivateKwinSession() {
    devices_.reset();
    stop_in_reverse(processes_);
}

void PrivateKwinSession::end_connection(int cookie) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        throw std::runtime_error("the private session bus cannot be reached");
    sd_bus_call_method(bus, "org.kde.KWin", "/org/kde/KWin/EIS/RemoteDesktop", "org.kde.KWin.EIS.RemoteDesktop",
                       "disconnect", nullptr, nullptr, "i", cookie);
    sd_bus_flush_close_unref(bus);
}

bool PrivateKwinSession::has_script(const std::string& plugin) const {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        throw std::runtime_error("the private session bus cannot be reached");
    sd_bus_message* reply = nullptr;
    int loaded = 0;
    int r = sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded", nullptr,
                               &reply, "s", plugin.c_str());
    if (r >= 0)
        r = sd_bus_message_read(reply, "b", &loaded);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    if (r < 0)
        throw std::runtime_error("KWin does not answer isScriptLoaded:\n" + log());
    return loaded != 0;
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
