// What recording costs in CPU in a GNOME Wayland session and on X11, side by side: the same input
// (pointer moves at 500 a second, key taps and clicks) recorded by the GNOME back end's hook
// (evdev devices, here fake ones served by FUSE, and the screen cast's cursor metadata) in a private
// headless GNOME session, and by the X11 hook (RECORD) on a private Xvfb. For each: the CPU time of
// the hook's threads, that of the compositor or X server, and how many records arrived. Then the
// CPU the hotkeys' hook and an idle recording take while nothing happens: none, as they sleep until
// input comes (no polling).
#include "engine/clock.h"
#include "engine/recorder.h"
#include "gnome/gnome_session.h"
#include "gnome_bench_folder.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/linux/evdev_devices.h"
#include "platform/x11/x11_backend.h"
#include "scripts/script_file.h"
#include "support/fake_input_devices.h"
#include "support/xvfb.h"

// After the engine's headers: Xlib's macros would break their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using mirvane::monotonic_now;

constexpr int MOVES = 2000;
constexpr double MOVE_INTERVAL = 0.002;
constexpr int TAP_EVERY = 20;    // a key tap after every 20th move: 100 taps, 400 records
constexpr int CLICK_EVERY = 100; // a click after every 100th move: 20 clicks, 40 records

pid_t main_thread = 0;

// The CPU time of this process's threads but the main one (which makes the input) and the fake
// devices' server: the hook's own threads.
double hook_threads_cpu() {
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0.0;
    while (dirent* entry = readdir(tasks)) {
        pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0 || tid == main_thread)
            continue;
        std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "fake-evdev")
            continue;
        clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    closedir(tasks);
    return total;
}

// A process's CPU time (user and system), from /proc.
double process_cpu(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Input {
    std::function<void(int x, int y)> move;
    std::function<void()> tap;   // a key, down and up
    std::function<void()> click; // the left button, down and up
};

void make_input(const Input& input) {
    double next = monotonic_now();
    for (int i = 1; i <= MOVES; ++i) {
        next += MOVE_INTERVAL;
        while (monotonic_now() < next)
            std::this_thread::sleep_for(std::chrono::duration<double>(next - monotonic_now()));
        const double angle = i * 0.01;
        input.move(640 + static_cast<int>(300 * std::cos(angle)), 360 + static_cast<int>(200 * std::sin(angle)));
        if (i % TAP_EVERY == 0)
            input.tap();
        if (i % CLICK_EVERY == 0)
            input.click();
    }
}

struct Measure {
    double hook_cpu = 0.0, server_cpu = 0.0;
    std::size_t moves = 0, others = 0; // records: pointer moves, and keys and buttons
};

// The input made once with a recording hook from `make_hook` running, and once without.
Measure measure(const std::function<std::unique_ptr<mirvane::InputHook>(mirvane::Recorder&)>& make_hook,
                const Input& input, pid_t server, bool with_hook) {
    mirvane::Recorder recorder;
    std::unique_ptr<mirvane::InputHook> hook;
    if (with_hook) {
        hook = make_hook(recorder);
        hook->start();
        recorder.start(monotonic_now());
    }
    const double hook_before = hook_threads_cpu(), server_before = process_cpu(server);
    make_input(input);
    // What the hook still holds to put it in order comes through within a second.
    std::this_thread::sleep_for(1s);
    Measure m{hook_threads_cpu() - hook_before, process_cpu(server) - server_before};
    if (hook) {
        hook->stop();
        recorder.stop();
        const mirvane::Value script = mirvane::read_json(mirvane::write_script(*recorder.snapshot()));
        for (const mirvane::Value& record : script.as_array())
            ++(mirvane::find_member(record.as_object(), "type")->as_string() == "mouse_move" ? m.moves : m.others);
    }
    return m;
}

double idle_cpu(mirvane::InputHook& hook) {
    hook.start();
    std::this_thread::sleep_for(1s);
    const double before = hook_threads_cpu();
    std::this_thread::sleep_for(3s);
    const double used = hook_threads_cpu() - before;
    hook.stop();
    return used;
}

void print(const char* name, const Measure& with, const Measure& without) {
    std::printf("%-7s %9.3f s %14.3f s %13.3f s %7zu %7zu\n", name, with.hook_cpu, with.server_cpu - without.server_cpu,
                without.server_cpu, with.moves, with.others);
}

} // namespace

int main() {
    main_thread = static_cast<pid_t>(gettid());
    const std::string folder = mirvane::bench::gnome_bench_folder();
    if (folder.empty())
        return 0;
    std::printf("Recording %d pointer moves at %.0f a second, %d key taps and %d clicks (%d input events)\n\n", MOVES,
                1.0 / MOVE_INTERVAL, MOVES / TAP_EVERY, MOVES / CLICK_EVERY,
                MOVES + 2 * (MOVES / TAP_EVERY) + 2 * (MOVES / CLICK_EVERY));
    std::printf("        hook threads   server, added   server alone   moves  others (records)\n");

    Measure gnome_with, gnome_without, x11_with, x11_without;
    double gnome_idle_hotkeys = 0, gnome_idle_recording = 0, x11_idle_hotkeys = 0, x11_idle_recording = 0;
    {
        mirvane::test::PrivateGnomeSession session(folder);
        mirvane::test::FakeInputDevices devices;
        setenv("MIRVANE_INPUT_DEVICES", devices.folder().c_str(), 1);
        const int keyboard = devices.add_keyboard("bench keyboard"), mouse = devices.add_mouse("bench mouse");
        mirvane::EvdevDevices evdev(devices.folder());
        Input input{[&](int x, int y) { session.devices().move_to(x, y); },
                    [&] {
                        devices.key(keyboard, KEY_A, 1);
                        devices.key(keyboard, KEY_A, 0);
                    },
                    [&] {
                        devices.key(mouse, BTN_LEFT, 1);
                        devices.key(mouse, BTN_LEFT, 0);
                    }};
        auto hook = [&](mirvane::Recorder& r) {
            return mirvane::make_gnome_input_hook(evdev, session.x_display(), r.pointer_callbacks(),
                                                  r.keyboard_callbacks(), {});
        };
        gnome_without = measure(hook, input, session.mutter_pid(), false);
        gnome_with = measure(hook, input, session.mutter_pid(), true);
        auto hotkeys = mirvane::make_gnome_input_hook(evdev, session.x_display(), {},
                                                      mirvane::Recorder().keyboard_callbacks(), {});
        gnome_idle_hotkeys = idle_cpu(*hotkeys);
        mirvane::Recorder idle_recorder;
        auto recording = hook(idle_recorder);
        gnome_idle_recording = idle_cpu(*recording);
    }
    std::filesystem::remove_all(folder);
    {
        mirvane::test::PrivateXvfb xvfb("1280x720x24");
        Display* display = XOpenDisplay(xvfb.display_name().c_str());
        const unsigned key = XKeysymToKeycode(display, XK_a);
        Input input{[&](int x, int y) {
                        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                        XFlush(display);
                    },
                    [&] {
                        XTestFakeKeyEvent(display, key, True, CurrentTime);
                        XTestFakeKeyEvent(display, key, False, CurrentTime);
                        XFlush(display);
                    },
                    [&] {
                        XTestFakeButtonEvent(display, 1, True, CurrentTime);
                        XTestFakeButtonEvent(display, 1, False, CurrentTime);
                        XFlush(display);
                    }};
        auto hook = [&](mirvane::Recorder& r) {
            return mirvane::make_x11_input_hook(xvfb.display_name(), r.pointer_callbacks(), r.keyboard_callbacks());
        };
        const pid_t server = xvfb.pid();
        x11_without = measure(hook, input, server, false);
        x11_with = measure(hook, input, server, true);
        auto hotkeys = mirvane::make_x11_input_hook(xvfb.display_name(), {}, mirvane::Recorder().keyboard_callbacks());
        x11_idle_hotkeys = idle_cpu(*hotkeys);
        mirvane::Recorder idle_recorder;
        auto recording = hook(idle_recorder);
        x11_idle_recording = idle_cpu(*recording);
        XCloseDisplay(display);
    }
    print("GNOME", gnome_with, gnome_without);
    print("X11", x11_with, x11_without);
    std::printf("\nGNOME / X11, hook threads: %.1f; with the server's added work: %.1f\n",
                gnome_with.hook_cpu / x11_with.hook_cpu,
                (gnome_with.hook_cpu + gnome_with.server_cpu - gnome_without.server_cpu) /
                    (x11_with.hook_cpu + x11_with.server_cpu - x11_without.server_cpu));
    std::printf("\nIdle for 3 s, hook threads' CPU:\n");
    std::printf("  GNOME: hotkeys %.4f s, recording %.4f s\n", gnome_idle_hotkeys, gnome_idle_recording);
    std::printf("  X11:   hotkeys %.4f s, recording %.4f s\n", x11_idle_hotkeys, x11_idle_recording);
    return 0;
}
