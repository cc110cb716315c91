// Recording capacity: pointer motion and key events injected with XTest at 10,000 events/s
// (paced) on a private Xvfb. Shows that every event is recorded, and what each event costs the
// hook's thread in CPU time (reading the X connection, the RECORD intercept, the time mapping and
// the key decoding), first with a callback that only counts, then through the Recorder.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

// After the engine's headers: Xlib's macros (KeyPress, None...) would break their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using mirvane::monotonic_now;

constexpr double EVENT_RATE = 10000.0;
constexpr int EVENT_COUNT = 20000;

void wait_until(double deadline) {
    for (;;) {
        double left = deadline - monotonic_now();
        if (left <= 0.0)
            return;
        if (left > 0.0015)
            std::this_thread::sleep_for(std::chrono::duration<double>(left - 0.001));
    }
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the events on the hook's thread and reads that thread's CPU clock at the first and the
// last expected event only, so that the measure adds nothing to the events in between.
struct Meter {
    int seen = 0;
    double cpu_first = 0.0, cpu_last = 0.0;
    void tick() {
        ++seen;
        if (seen == 1)
            cpu_first = thread_cpu_seconds();
        else if (seen == EVENT_COUNT)
            cpu_last = thread_cpu_seconds();
    }
};

enum class Source { Pointer, Keys };

void run(const std::string& display_name, Source source, bool through_recorder) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    const KeyCode a = XKeysymToKeycode(display, XK_a);

    Meter meter;
    mirvane::Recorder recorder;
    std::unique_ptr<mirvane::InputHook> hook;
    if (source == Source::Pointer) {
        auto log = recorder.pointer_callbacks().on_move;
        hook = mirvane::make_x11_pointer_hook(display_name, {[&](std::int32_t x, std::int32_t y, double t) {
                                                                 if (through_recorder)
                                                                     log(x, y, t);
                                                                 meter.tick();
                                                             },
                                                             {},
                                                             {}});
    } else {
        auto callbacks = recorder.keyboard_callbacks();
        auto on_key = [&, callbacks](bool pressed) {
            return [&, callbacks, pressed](const mirvane::Key& key, double t) {
                if (through_recorder)
                    (pressed ? callbacks.on_key_press : callbacks.on_key_release)(key, t);
                meter.tick();
            };
        };
        hook = mirvane::make_x11_keyboard_hook(display_name, {on_key(true), on_key(false)});
    }
    recorder.start(monotonic_now());
    hook->start();

    const double start = monotonic_now() + 0.05;
    for (int i = 0; i < EVENT_COUNT; ++i) {
        wait_until(start + i / EVENT_RATE);
        if (source == Source::Pointer)
            XTestFakeMotionEvent(display, 0, 1 + i % 1000, 1 + i / 1000, CurrentTime);
        else
            XTestFakeKeyEvent(display, a, i % 2 == 0, CurrentTime);
        XFlush(display);
    }
    const double injected = monotonic_now() - start;
    XSync(display, False);
    hook->stop();
    recorder.stop();
    XCloseDisplay(display);

    const std::size_t recorded = through_recorder ? recorder.count() : std::size_t(meter.seen);
    const double per_event_us = (meter.cpu_last - meter.cpu_first) / (EVENT_COUNT - 1) * 1e6;
    std::printf("%-13s %-16s %d injected in %.3f s (%.0f/s), %zu recorded (%s); hook thread CPU %.2f us/event%s\n",
                source == Source::Pointer ? "pointer moves" : "key events",
                through_recorder ? "via Recorder" : "counting only", EVENT_COUNT, injected, EVENT_COUNT / injected,
                recorded, recorded == std::size_t(EVENT_COUNT) ? "all" : "SOME LOST", per_event_us,
                through_recorder ? "" : (per_event_us <= 2.0 ? " (goal <= 2 us: met)" : " (goal <= 2 us: NOT MET)"));
}

} // namespace

int main() {
    mirvane::test::PrivateXvfb server;
    std::printf("Recording capacity on a private Xvfb (%s), XTest input paced at %.0f events/s\n",
                server.display_name().c_str(), EVENT_RATE);
    for (Source source : {Source::Pointer, Source::Keys}) {
        run(server.display_name(), source, false);
        run(server.display_name(), source, true);
    }
    return 0;
}
