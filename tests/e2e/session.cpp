#include "e2e/session.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>

namespace mirvane::e2e {
namespace {

// A disabled button covers a few thousand pixels; a few stray pixels of its colour at the edges
// of anti-aliased text do not make the controls busy.
constexpr std::size_t BUSY_PIXELS = 400;
constexpr std::size_t RECORDING_RED_PIXELS = 40;

void print_file(const std::string& label, const std::string& path) {
    std::string text = read_file(path);
    if (text.size() > 4000)
        text = "..." + text.substr(text.size() - 4000);
    std::cerr << "---- " << label << " (" << path << ")\n" << text << "\n";
}

} // namespace

void E2eSession::SetUp() {
    char folder[] = "/tmp/mirvane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    ASSERT_EQ(mkdir(temp_path("config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp_path("runtime").c_str(), 0700), 0);

    xvfb_ = std::make_unique<test::PrivateXvfb>();
    const std::string& display = xvfb_->display_name();
    // The children see the private server and a home of their own (Qt's file dialog keeps its
    // settings there), and nothing of the user's session.
    const char* path = std::getenv("PATH");
    environment_ = {"DISPLAY=" + display,
                    "HOME=" + dir_,
                    "XDG_CONFIG_HOME=" + temp_path("config"),
                    "XDG_RUNTIME_DIR=" + temp_path("runtime"),
                    "LC_ALL=C.UTF-8",
                    "QT_QPA_PLATFORM=xcb",
                    std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    prepare_environment(environment_);
    if (IsSkipped())
        return;
    x_ = std::make_unique<XConnection>(display);

    client_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{MIRVANE_E2E_CLIENT, display, temp_path("client.log"), std::to_string(CLIENT_X),
                                 std::to_string(CLIENT_Y), std::to_string(CLIENT_WIDTH), std::to_string(CLIENT_HEIGHT)},
        environment_, temp_path("client.out"));
    ASSERT_TRUE(wait_until(
        [&] {
            auto events = client_events();
            if (events.empty() || events[0].kind != "ready" || events[0].fields.empty())
                return false;
            client_window_ = std::stoul(events[0].fields[0], nullptr, 16);
            return true;
        },
        10s))
        << "the test client did not map its window";

    std::vector<std::string> command{MIRVANE_PROGRAM};
    for (const std::string& argument : program_arguments())
        command.push_back(argument);
    mirvane_ = std::make_unique<ChildProcess>(command, environment_, temp_path("mirvane.out"), dir_);
    ASSERT_TRUE(wait_until(
        [&] {
            mirvane_window_ = find_toplevel(x(), "Mirvane");
            return mirvane_window_ != 0 && mirvane_screenshot().most_common() == BG_COLOR;
        },
        20s))
        << "Mirvane's window did not appear with its background";
}

void E2eSession::TearDown() {
    if (HasFailure()) {
        print_file("Mirvane's output", temp_path("mirvane.out"));
        print_file("client's output", temp_path("client.out"));
        print_file("client's log", temp_path("client.log"));
    }
    mirvane_.reset();
    client_.reset();
    x_.reset();
    xvfb_.reset();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void E2eSession::kill_x_server() {
    x_.reset();
    xvfb_->kill_server();
}

bool E2eSession::xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    if (run_program(command, environment_, 10s, &output))
        return true;
    std::string line;
    for (const std::string& a : command)
        line += a + " ";
    ADD_FAILURE() << "failed or timed out: " << line << "\n" << output;
    return false;
}

bool E2eSession::focus(XWindowId window) {
    return xdotool({"windowfocus", "--sync", std::to_string(window)});
}

std::vector<ClientEvent> E2eSession::client_events() const {
    return read_client_log(temp_path("client.log"));
}

bool E2eSession::controls_busy() const {
    return mirvane_screenshot().count(DISABLED_BUTTON_BG) >= BUSY_PIXELS;
}

bool E2eSession::recording_shown() const {
    const Screenshot shot = mirvane_screenshot();
    return shot.count(DISABLED_BUTTON_BG) >= BUSY_PIXELS && shot.red_pixels() >= RECORDING_RED_PIXELS;
}

bool E2eSession::wait_for_recording(std::chrono::milliseconds timeout) const {
    return wait_until([&] { return recording_shown(); }, timeout);
}

bool E2eSession::wait_for_controls(bool busy, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return controls_busy() == busy; }, timeout);
}

void E2eSession::choose_file(const std::string& shortcut, const std::string& title, const std::string& path) {
    ASSERT_TRUE(focus(mirvane_window_));
    ASSERT_TRUE(xdotool({"key", shortcut}));
    XWindowId dialog = 0;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_toplevel(x(), title)) != 0; }, 10s))
        << shortcut << " opened no dialog titled \"" << title << "\"";
    ASSERT_TRUE(focus(dialog));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", path}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(wait_until([&] { return find_toplevel(x(), title) == 0; }, 10s))
        << "the dialog \"" << title << "\" stayed open after typing " << path << " and Return";
}

} // namespace mirvane::e2e
