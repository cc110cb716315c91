// How long a recording's hook takes to start and to stop in a healthy GNOME Wayland session (a
// private headless one, with fake evdev devices served by FUSE), the hotkeys' hook running beside
// it as in the program: the time the controller's hook worker spends in start() and in stop(), for
// each of a number of recordings, one after the other.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "gnome/gnome_session.h"
#include "gnome_bench_folder.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/linux/evdev_devices.h"
#include "support/fake_input_devices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int RECORDINGS = 15;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-6s min %7.2f ms   median %7.2f ms   max %7.2f ms\n", what, times.front(), times[times.size() / 2],
                times.back());
}

} // namespace

int main() {
    const std::string folder = mirvane::bench::gnome_bench_folder();
    if (folder.empty())
        return 0;
    std::vector<double> starts, stops;
    {
        mirvane::test::PrivateGnomeSession session(folder);
        mirvane::test::FakeInputDevices devices;
        setenv("MIRVANE_INPUT_DEVICES", devices.folder().c_str(), 1);
        devices.add_keyboard("bench keyboard");
        devices.add_mouse("bench mouse");
        mirvane::EvdevDevices evdev(devices.folder());
        mirvane::Recorder hotkey_recorder;
        auto hotkeys =
            mirvane::make_gnome_input_hook(evdev, session.x_display(), {}, hotkey_recorder.keyboard_callbacks(), {});
        hotkeys->start();
        for (int i = 0; i < RECORDINGS; ++i) {
            mirvane::Recorder recorder;
            auto hook = mirvane::make_gnome_input_hook(evdev, session.x_display(), recorder.pointer_callbacks(),
                                                       recorder.keyboard_callbacks(), {});
            recorder.start(mirvane::monotonic_now());
            Clock::time_point t = Clock::now();
            hook->start();
            starts.push_back(ms_since(t));
            std::this_thread::sleep_for(200ms);
            t = Clock::now();
            hook->stop();
            stops.push_back(ms_since(t));
            recorder.stop();
        }
        hotkeys->stop();
    }
    std::filesystem::remove_all(folder);
    std::printf("A recording's hook in a private GNOME session, %d recordings:\n", RECORDINGS);
    print("start", starts);
    print("stop", stops);
    return 0;
}
