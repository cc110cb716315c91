// How the program ends when its surroundings end it: the X server going away, a signal, no display
// at all; and how it starts where it must not run twice or where the desktop is a Wayland one.
#include "e2e/session.h"

#include "scripts/script_file.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/wait.h>
#include <thread>

namespace mirvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Where the scripts put the pointer: inside the client's window.
constexpr int TARGET_X = CLIENT_X + 100, TARGET_Y = CLIENT_Y + 100;

Value record(double delay, const char* type, Object members = {}) {
    Object object{{"delay", delay}, {"type", type}};
    object.insert(object.end(), members.begin(), members.end());
    return object;
}

Value move_to(double delay, int x, int y) {
    return record(delay, "mouse_move", {{"x", x}, {"y", y}});
}

Value left_button(double delay, const char* type) {
    return record(delay, type, {{"x", TARGET_X}, {"y", TARGET_Y}, {"button", "left"}});
}

Value shift(double delay, const char* type) {
    return record(delay, type, {{"key", "Key.shift"}});
}

std::string describe_status(int status) {
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

class ExitSession : public E2eSession {
protected:
    // Saves `records` and loads them with Ctrl+O.
    void load_script(const Array& records) {
        std::string path = temp_path("script.json");
        std::ofstream(path, std::ios::binary) << write_json(Value(records));
        ASSERT_NO_FATAL_FAILURE(choose_file("ctrl+o", "Charger un script Mirvane", path));
    }

    // F8 in the client until the controls show a recording: the hotkey hook starts a moment after
    // the window appears.
    void start_recording() {
        ASSERT_TRUE(focus(client_window_));
        bool recording = false;
        for (int attempt = 0; attempt < 3 && !recording; ++attempt) {
            ASSERT_TRUE(xdotool({"key", "F8"}));
            recording = wait_for_recording(3s);
        }
        ASSERT_TRUE(recording) << "F8 did not start a recording";
    }

    // F12 in the client until the run holds Shift and the left button: an F12 that comes while the
    // script is still loading is ignored, and one that comes while the run plays is too.
    void play_holding_shift_and_button() {
        ASSERT_TRUE(focus(client_window_));
        bool holding = false;
        for (int attempt = 0; attempt < 10 && !holding; ++attempt) {
            ASSERT_TRUE(xdotool({"key", "F12"}));
            holding = wait_until([&] { return !keys_held(x()).empty() && !buttons_held(x()).empty(); }, 1s);
        }
        ASSERT_TRUE(holding) << "the run never held Shift and the left button";
    }
};

// ---- The server goes away ----

enum class Activity { Recording, Playing };
struct LossCase {
    Activity activity;
    int round; // each round kills the server a little later into the activity
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << (c.activity == Activity::Recording ? "recording" : "playing") << ", round " << c.round;
}

// A crash when the server goes comes in some runs only: each activity is tried a few times.
constexpr int LOSS_ROUNDS = 5;

std::vector<LossCase> loss_cases() {
    std::vector<LossCase> cases;
    for (Activity activity : {Activity::Recording, Activity::Playing})
        for (int round = 0; round < LOSS_ROUNDS; ++round)
            cases.push_back({activity, round});
    return cases;
}

class ServerLoss : public ExitSession, public ::testing::WithParamInterface<LossCase> {};

TEST_P(ServerLoss, TheProgramEndsByItselfWithStatusOne) {
    const LossCase& c = GetParam();
    std::unique_ptr<ChildProcess> mover;
    if (c.activity == Activity::Recording) {
        ASSERT_NO_FATAL_FAILURE(start_recording());
        // The pointer keeps moving, so that the recording's hook has events in hand when the
        // server goes.
        std::vector<std::string> moves{"xdotool"};
        for (int i = 0; i < 300; ++i) {
            for (const char* word : {"mousemove", i % 2 ? "650" : "700", i % 2 ? "450" : "480", "sleep", "0.01"})
                moves.push_back(word);
        }
        mover = std::make_unique<ChildProcess>(moves, environment(), temp_path("xdotool.out"));
    } else {
        // Shift and the left button held while the pointer moves every 5 ms: the synthesizer is
        // busy on its own connection when the server goes.
        Array script{move_to(0.05, TARGET_X, TARGET_Y), shift(0.02, "key_press"), left_button(0.02, "mouse_press")};
        for (int i = 0; i < 4000; ++i)
            script.push_back(move_to(0.005, TARGET_X + (i % 2) * 20, TARGET_Y));
        script.push_back(shift(0.01, "key_release"));
        script.push_back(left_button(0.01, "mouse_release"));
        ASSERT_NO_FATAL_FAILURE(load_script(script));
        ASSERT_NO_FATAL_FAILURE(play_holding_shift_and_button());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 100 * c.round));

    Clock::time_point killed = Clock::now();
    kill_x_server();
    std::optional<int> status = mirvane().wait_for_end(10s);
    double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    ASSERT_TRUE(status.has_value()) << "the program was still running 10 s after its X server was killed";
    std::cout << "ended " << seconds << " s after the server was killed\n";
    RecordProperty("seconds_to_end", std::to_string(seconds));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describe_status(*status);
}

INSTANTIATE_TEST_SUITE_P(Rounds, ServerLoss, ::testing::ValuesIn(loss_cases()),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.activity == Activity::Recording ? "Recording" : "Playing") +
                                    std::to_string(info.param.round);
                         });

// ---- Signals ----

class QuitSignal : public ExitSession, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignal, QuitsAsQuitterDoesAndLeavesNothingHeld) {
    ASSERT_NO_FATAL_FAILURE(
        load_script({move_to(0.05, TARGET_X, TARGET_Y), shift(0.02, "key_press"), left_button(0.02, "mouse_press"),
                     shift(60.0, "key_release"), left_button(0.01, "mouse_release")}));
    ASSERT_NO_FATAL_FAILURE(play_holding_shift_and_button());

    mirvane().send_signal(GetParam());
    std::optional<int> status = mirvane().wait_for_end(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end on signal " << GetParam();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status);
    EXPECT_EQ(keys_held(x()), std::vector<unsigned>{}) << "keycodes still held down";
    EXPECT_EQ(buttons_held(x()), std::vector<unsigned>{}) << "pointer buttons still held down";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
    });

// ---- No display ----

// A display number that no server has here: neither its socket nor its lock file exists.
std::string unused_display() {
    for (int n = 1900;; ++n) {
        std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

TEST(NoDisplay, OneLineOnStandardErrorAndStatusOne) {
    const char* path = std::getenv("PATH");
    Environment base{"HOME=/nonexistent", "LC_ALL=C.UTF-8",
                     std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    const std::string nowhere = unused_display();
    struct Case {
        const char* name;
        Environment extra;
        std::string expected; // part of the line
    } cases[] = {
        {"DISPLAY unset", {}, "DISPLAY n'est pas défini"},
        {"DISPLAY pointing at no server", {"DISPLAY=" + nowhere}, "(DISPLAY=" + nowhere + ")"},
        {"only WAYLAND_DISPLAY", {"WAYLAND_DISPLAY=wayland-mirvane-none"}, "« wayland-mirvane-none »"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment = base;
        environment.insert(environment.end(), c.extra.begin(), c.extra.end());
        std::string output;
        std::optional<int> status = run_to_end({MIRVANE_PROGRAM}, environment, 20s, &output);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describe_status(*status);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(output.rfind("mirvane : aucun affichage X11", 0), 0u) << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(output.find("einstall"), std::string::npos) << output;
    }
}

// ---- A second instance ----

TEST_F(ExitSession, ASecondInstanceOnTheDisplaySaysSoAndRaisesTheFirst) {
    // The client's window goes on top, so that the first instance's raise shows.
    ASSERT_TRUE(xdotool({"windowraise", std::to_string(client_window_)}));
    ASSERT_TRUE(wait_until([&] { return stacked_above(x(), client_window_, mirvane_window_); }, 5s));

    ChildProcess second({MIRVANE_PROGRAM}, environment(), temp_path("second.out"));
    // Its box is titled with the program's name, like the first instance's window but above it.
    XWindowId box = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            box = find_toplevel(x(), "Mirvane");
            return box != 0 && box != mirvane_window_;
        },
        20s))
        << "the second instance showed no message";
    EXPECT_TRUE(wait_until([&] { return stacked_above(x(), mirvane_window_, client_window_); }, 5s))
        << "the first instance's window was not raised";
    EXPECT_TRUE(has_icon(x(), box)) << "the box has no icon";

    ASSERT_TRUE(focus(box));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    std::optional<int> status = second.wait_for_end(10s);
    ASSERT_TRUE(status.has_value()) << "the second instance did not end once its message was read";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status);
    EXPECT_TRUE(mirvane().running()) << "the first instance ended";
    EXPECT_EQ(find_toplevel(x(), "Mirvane"), mirvane_window_) << "the second instance left a window of its own";
}

TEST_F(ExitSession, AnInstanceThatDiedLeavesNothingInTheWayOfTheNext) {
    // Killed outright, as a lost display ends it: its lock file and socket stay behind.
    mirvane().send_signal(SIGKILL);
    ASSERT_TRUE(mirvane().wait_for_end(10s).has_value());
    ASSERT_TRUE(wait_until([&] { return find_toplevel(x(), "Mirvane") == 0; }, 5s));

    ChildProcess next({MIRVANE_PROGRAM}, environment(), temp_path("next.out"));
    // Its own window, 350 pixels wide, and not the box that a refused start shows under the same title.
    EXPECT_TRUE(wait_until(
        [&] {
            const XWindowId shown = find_toplevel(x(), "Mirvane");
            return shown != 0 && geometry_of(x(), shown).width == 350;
        },
        20s))
        << "the next instance opened no window";
    EXPECT_TRUE(next.running());
}

// ---- A Wayland session ----

// A headless Wayland compositor beside the private X server, as Xwayland sits beside a Wayland
// desktop; the environment asks Qt for its Wayland platform.
class WaylandSession : public ExitSession {
protected:
    void prepare_environment(Environment& environment) override {
        const std::string runtime = temp_path("runtime");
        const char* path = std::getenv("PATH");
        weston_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--socket=mirvane-e2e",
                                     "--idle-time=0"},
            Environment{"XDG_RUNTIME_DIR=" + runtime,
                        std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")},
            temp_path("weston.out"));
        if (!wait_until([&] { return std::filesystem::exists(runtime + "/mirvane-e2e"); }, 10s))
            GTEST_SKIP() << "weston --backend=headless-backend.so did not start (is weston installed?): "
                         << read_file(temp_path("weston.out"));
        std::erase(environment, "QT_QPA_PLATFORM=xcb");
        environment.insert(environment.end(),
                           {"WAYLAND_DISPLAY=mirvane-e2e", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=wayland"});
    }
    void TearDown() override {
        E2eSession::TearDown();
        weston_.reset();
    }

private:
    std::unique_ptr<ChildProcess> weston_;
};

TEST_F(WaylandSession, TheWindowIsAnX11WindowAndAWarningSaysWhatIsRecorded) {
    // SetUp found the window on the private X server: Qt was asked for X11 despite the environment.
    XWindowId box = 0;
    ASSERT_TRUE(wait_until([&] { return (box = find_toplevel(x(), "Avertissement")) != 0; }, 10s))
        << "no warning about the Wayland session";
    // The box waits for the window to be shown, and carries the program's icon.
    EXPECT_TRUE(has_icon(x(), box)) << "the box has no icon";
    ASSERT_TRUE(focus(box));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(wait_until([&] { return find_toplevel(x(), "Avertissement") == 0; }, 5s));

    // The program goes on as anywhere else, and says it once.
    ASSERT_NO_FATAL_FAILURE(start_recording());
    EXPECT_EQ(find_toplevel(x(), "Avertissement"), 0u) << "the warning came again";
    ASSERT_TRUE(xdotool({"key", "F8"}));
    EXPECT_TRUE(wait_for_controls(false, 5s)) << "F8 did not stop the recording";
}

} // namespace
} // namespace mirvane::e2e
