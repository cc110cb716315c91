#include "sway/sway_session.h"

#include "platform/sway/sway_keymap.h"
#include "wayland/private_bus.h"

#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace mirvane::test {
namespace {

constexpr auto COMMAND_TIMEOUT = std::chrono::seconds(30);

// Under root, the session's programs run as this user, who owns the session's folders.
constexpr const char* SESSION_USER = "nobody";
constexpr const char* SESSION_GROUP = "nogroup";

void hand_over(const std::string& folder) {
    const passwd* user = getpwnam(SESSION_USER);
    const group* users = getgrnam(SESSION_GROUP);
    if (user == nullptr || users == nullptr)
        throw std::runtime_error(std::string("sway refuses to run as root, and there is no user ") + SESSION_USER +
                                 " or group " + SESSION_GROUP + " to run it as");
    auto give = [&](const std::filesystem::path& path) {
        if (chown(path.c_str(), user->pw_uid, users->gr_gid) != 0)
            throw std::runtime_error("cannot hand " + path.string() + " over to " + SESSION_USER);
    };
    give(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        give(entry.path());
}

// The keymap of the XKB layouts `layouts` on a PC keyboard, in XKB's text form.
std::string keymap_of(const std::string& layouts) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), "", ""};
    xkb_keymap* keymap =
        context != nullptr ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    const std::string keymap_text = text != nullptr ? text : "";
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (keymap_text.empty())
        throw std::runtime_error("no keymap for the layouts " + layouts);
    return keymap_text;
}

} // namespace

std::string PrivateSwaySession::missing_programs() {
    if (geteuid() == 0)
        return test::missing_programs({"sway", "swaymsg", "Xwayland", "wev", "stdbuf", "setpriv", "xhost"});
    return test::missing_programs({"sway", "swaymsg", "Xwayland", "wev", "stdbuf"});
}

PrivateSwaySession::PrivateSwaySession(const std::string& folder, int outputs, const std::string& layouts)
    : folder_(folder), outputs_(outputs) {
    const e2e::Environment base = private_environment(folder);
    // The program that sway starts gets the session's environment, its X display and sway's socket
    // among them: it writes it down.
    const std::string session_env = folder + "/session.env";
    std::ofstream config(folder + "/sway.conf");
    // Xwayland from the start: the code under test reads the layout from it. The focus stays where
    // it is put, whatever the pointer does, so that wev keeps the keyboard.
    config << "xwayland force\nfocus_follows_mouse no\nmouse_warping none\n";
    for (int i = 0; i < outputs; ++i)
        config << "output HEADLESS-" << i + 1 << " resolution 1280x720 position " << 1280 * i << " 0\n";
    // Under root, sway's Xwayland lets in nobody but its own user: root too (the tests, the code
    // under test), before the environment is written down.
    const std::string let_root_in = geteuid() == 0 ? "xhost +si:localuser:root && " : "";
    config << "exec sh -c '" << let_root_in << "env > " << session_env << ".part && mv " << session_env << ".part "
           << session_env << "'\n";
    config.close();

    std::vector<std::string> argv = {"sway", "--config", folder + "/sway.conf"};
    if (geteuid() == 0) {
        hand_over(folder);
        argv.insert(argv.begin(), {"setpriv", std::string("--reuid=") + SESSION_USER,
                                   std::string("--regid=") + SESSION_GROUP, "--clear-groups"});
    }
    e2e::Environment sway_environment = base;
    for (const char* entry : {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"})
        sway_environment.push_back(entry);
    sway_environment.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs));
    processes_.push_back(std::make_unique<e2e::ChildProcess>(argv, sway_environment, folder + "/sway.log"));
    if (!e2e::wait_until([&] { return std::filesystem::exists(session_env); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("sway did not start:\n" + log());

    environment_ = base;
    std::ifstream env(session_env);
    std::string line, wayland_display;
    while (std::getline(env, line)) {
        if (line.starts_with("DISPLAY=") || line.starts_with("XAUTHORITY=") || line.starts_with("SWAYSOCK="))
            environment_.push_back(line);
        if (line.starts_with("WAYLAND_DISPLAY="))
            wayland_display = line.substr(line.find('=') + 1);
    }
    // What the code under test connects to is this session's, in its own runtime folder.
    if (wayland_display.empty() || wayland_display.find('/') != std::string::npos ||
        !std::filesystem::exists(folder + "/runtime/" + wayland_display))
        throw std::runtime_error("sway's Wayland socket is not in the session's runtime folder:\n" + log());
    environment_.push_back("WAYLAND_DISPLAY=" + wayland_display);
    environment_.push_back("XDG_SESSION_TYPE=wayland");
    environment_.push_back("XDG_CURRENT_DESKTOP=sway");
    export_environment(environment_);
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        throw std::runtime_error("sway's Xwayland cannot be reached:\n" + log());
    XCloseDisplay(x);
    if (!wlr_virtual_input_available())
        throw std::runtime_error("sway offers no virtual pointer and keyboard:\n" + log());
    if (!command("focus output HEADLESS-" + std::to_string(outputs)))
        throw std::runtime_error("sway did not focus its last output:\n" + log());
    devices_ = std::make_unique<WlrVirtualInput>(keymap_of(layouts));
    devices_->move_to(home().first, home().second);
    // A key makes the keyboard the seat's, whose keymap sway gives its clients, Xwayland too.
    devices_->key(KEY_LEFTSHIFT, true);
    devices_->key(KEY_LEFTSHIFT, false);
    devices_->sync();
    const std::string last_group =
        "name[Group" + std::to_string(1 + std::count(layouts.begin(), layouts.end(), ',')) + "]";
    if (!e2e::wait_until([&] { return SwayKeymap("").text().find(last_group) != std::string::npos; },
                         SESSION_START_TIMEOUT))
        throw std::runtime_error("Xwayland did not take the layouts " + layouts);
}

PrivateSwaySession::~PrivateSwaySession() {
    devices_.reset();
    stop_in_reverse(processes_);
}

bool PrivateSwaySession::command(const std::string& command) const {
    return e2e::run_program({"swaymsg", command}, environment_, COMMAND_TIMEOUT);
}

std::string PrivateSwaySession::log() const {
    return e2e::read_file(folder_ + "/sway.log");
}

pid_t PrivateSwaySession::pid() const {
    return processes_.front()->pid();
}

} // namespace mirvane::test
