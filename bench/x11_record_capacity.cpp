// Recording capacity: pointer motion and key events injected with XTest at 10,000 events/s
// (paced) on a private Xvfb. Shows that every event is recorded, and what each event costs the
// hook's threads in CPU time (reading the X connection, the RECORD intercept, the time mapping, the
// queue and the key decoding), first with a callback that only counts, then through the Recorder.
// Then pointer moves at full speed (a million per run by default; arguments: moves, runs), with and
// without a callback that is held up now and then, beside a plain RECORD client: which of the
// moves each of them saw, and where the gaps are if any.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

// After the engine's headers: Xlib's macros (KeyPress, None...) would break their names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The CPU time of every thread of this process but the main one (the injector): the hook's
// threads, which read the X connection and deliver the events.
pid_t main_thread = 0;
double hook_threads_cpu_seconds() {
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0.0;
    while (dirent* entry = readdir(tasks)) {
        pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0 || tid == main_thread)
            continue;
        // The kernel's CPU clock of one thread of this process (CPUCLOCK_SCHED, per thread).
        clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    closedir(tasks);
    return total;
}

// Counts the events on the hook's delivery thread and reads the hook threads' CPU clocks at the
// first and the last expected event only, so that the measure adds nothing to the events between.
struct Meter {
    int seen = 0;
    double cpu_first = 0.0, cpu_last = 0.0;
    void tick() {
        ++seen;
        if (seen == 1)
            cpu_first = hook_threads_cpu_seconds();
        else if (seen == EVENT_COUNT)
            cpu_last = hook_threads_cpu_seconds();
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
        mirvane::PointerCallbacks pointer;
        pointer.on_move = [&](std::int32_t x, std::int32_t y, double t) {
            if (through_recorder)
                log(x, y, t);
            meter.tick();
        };
        hook = mirvane::make_x11_input_hook(display_name, pointer, {});
    } else {
        auto callbacks = recorder.keyboard_callbacks();
        auto on_key = [&, callbacks](bool pressed) {
            return [&, callbacks, pressed](const mirvane::Key& key, double t) {
                if (through_recorder)
                    (pressed ? callbacks.on_key_press : callbacks.on_key_release)(key, t);
                meter.tick();
            };
        };
        hook = mirvane::make_x11_input_hook(display_name, {}, {on_key(true), on_key(false)});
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
    std::printf("%-13s %-16s %d injected in %.3f s (%.0f/s), %zu recorded (%s); hook threads CPU %.2f us/event%s\n",
                source == Source::Pointer ? "pointer moves" : "key events",
                through_recorder ? "via Recorder" : "counting only", EVENT_COUNT, injected, EVENT_COUNT / injected,
                recorded, recorded == std::size_t(EVENT_COUNT) ? "all" : "SOME LOST", per_event_us,
                through_recorder ? "" : (per_event_us <= 2.0 ? " (goal <= 2 us: met)" : " (goal <= 2 us: NOT MET)"));
}

// Full speed: pointer moves injected as fast as XTest takes them, each to a position of its own,
// recorded through the recording hook and the Recorder and, beside it, by a plain RECORD client of
// this program's own (libXtst only). Reports how many each saw and where the first gap is.
constexpr std::int32_t WIDTH = 1280, HEIGHT = 1024;
std::int32_t x_of(long i) {
    return static_cast<std::int32_t>(i % WIDTH);
}
std::int32_t y_of(long i) {
    return static_cast<std::int32_t>((i / WIDTH) % HEIGHT);
}

// A RECORD client with nothing of the program's in it: counts the motion events at the positions
// the injection goes through, in order.
class PlainObserver {
public:
    PlainObserver(const std::string& display_name, long expected) {
        seen_.reserve(static_cast<std::size_t>(expected) + 1024); // no reallocation while it records
        control_ = XOpenDisplay(display_name.c_str());
        data_ = XOpenDisplay(display_name.c_str());
        if (control_ == nullptr || data_ == nullptr)
            throw std::runtime_error("cannot open " + display_name);
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = MotionNotify;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_, False);
        thread_ = std::thread([this] {
            XRecordEnableContext(data_, context_, &PlainObserver::intercept, reinterpret_cast<XPointer>(this));
        });
        while (!started_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        XRecordDisableContext(control_, context_);
        XSync(control_, False);
        thread_.join();
        XRecordFreeContext(control_, context_);
        XCloseDisplay(data_);
        XCloseDisplay(control_);
    }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& seen() const { return seen_; }

private:
    static void intercept(XPointer closure, XRecordInterceptData* recorded) {
        auto* self = reinterpret_cast<PlainObserver*>(closure);
        if (recorded->category == XRecordStartOfData)
            self->started_ = true;
        else if (recorded->category == XRecordFromServer) {
            xEvent event;
            std::memcpy(&event, recorded->data, sizeof event);
            if ((event.u.u.type & 0x7F) == MotionNotify)
                self->seen_.emplace_back(event.u.keyButtonPointer.rootX, event.u.keyButtonPointer.rootY);
        }
        XRecordFreeData(recorded);
    }
    Display* control_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext context_ = 0;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::vector<std::pair<std::int32_t, std::int32_t>> seen_;
};

// How many of the `count` injected positions `seen` holds, and a description of the first gap.
std::string describe(const std::vector<std::pair<std::int32_t, std::int32_t>>& seen, long count, long* found) {
    long next = 0;
    std::string gaps;
    int gap_count = 0;
    for (const auto& [x, y] : seen) {
        if (next < count && x == x_of(next) && y == y_of(next)) {
            ++next;
            continue;
        }
        // Find where this event resumes the sequence.
        long resumed = next;
        while (resumed < count && !(x == x_of(resumed) && y == y_of(resumed)))
            ++resumed;
        if (resumed < count) {
            if (gap_count++ < 3)
                gaps += " gap of " + std::to_string(resumed - next) + " at " + std::to_string(next) + ";";
            next = resumed + 1;
        }
    }
    *found = next;
    if (next < count && gap_count++ < 3)
        gaps += " the last " + std::to_string(count - next) + " missing;";
    return gaps.empty() ? "all, in order" : gaps;
}

void full_speed(const std::string& display_name, long count, int run_number, int stall_ms) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    XTestFakeMotionEvent(display, 0, WIDTH - 1, HEIGHT - 1, CurrentTime);
    XSync(display, False);

    mirvane::Recorder recorder;
    mirvane::PointerCallbacks callbacks = recorder.pointer_callbacks();
    auto log_move = callbacks.on_move;
    long moves = 0;
    callbacks.on_move = [&](std::int32_t x, std::int32_t y, double t) {
        // Twice in a run, the callback is held up as a lock held elsewhere would hold it.
        if (++moves % (count / 3) == 0 && stall_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
        log_move(x, y, t);
    };
    // The hook a recording uses: pointer and keys through one context.
    auto hook = mirvane::make_x11_input_hook(display_name, callbacks, recorder.keyboard_callbacks());
    recorder.start(monotonic_now());
    hook->start();
    PlainObserver plain(display_name, count);

    const double start = monotonic_now();
    for (long i = 0; i < count; ++i) {
        XTestFakeMotionEvent(display, 0, x_of(i), y_of(i), CurrentTime);
        if (i % 64 == 63)
            XFlush(display);
    }
    XSync(display, False);
    const double injected = monotonic_now() - start;
    // The server has handled every injection (XSync): the hook's stop delivers all their events.
    hook->stop();
    recorder.stop();
    plain.stop();
    XCloseDisplay(display);

    std::vector<std::pair<std::int32_t, std::int32_t>> recorded;
    for (const mirvane::Action& action : *recorder.snapshot())
        recorded.emplace_back(action.compact().x, action.compact().y);
    long by_hook = 0, by_plain = 0;
    std::string hook_gaps = describe(recorded, count, &by_hook);
    std::string plain_gaps = describe(plain.seen(), count, &by_plain);
    std::printf("run %d: %ld moves injected in %.2f s (%.0f/s); Recorder %zu records (%s), plain RECORD client %zu "
                "(%s)\n",
                run_number, count, injected, static_cast<double>(count) / injected, recorded.size(), hook_gaps.c_str(),
                plain.seen().size(), plain_gaps.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Optional: the number of moves of each full-speed run, and the number of runs of each kind.
    const long full_count = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int full_runs = argc > 2 ? std::atoi(argv[2]) : 3;
    main_thread = gettid();
    mirvane::test::PrivateXvfb server;
    std::printf("Recording capacity on a private Xvfb (%s), XTest input paced at %.0f events/s\n",
                server.display_name().c_str(), EVENT_RATE);
    for (Source source : {Source::Pointer, Source::Keys}) {
        run(server.display_name(), source, false);
        run(server.display_name(), source, true);
    }
    std::printf("Pointer moves injected at full speed, recorded by the recording hook (pointer and keys) and the "
                "Recorder, and by a plain RECORD client beside it:\n");
    for (int stall_ms : {0, 50}) {
        if (stall_ms > 0)
            std::printf("with the hook's callback held up %d ms twice in each run (a lock held elsewhere):\n",
                        stall_ms);
        for (int i = 1; i <= full_runs; ++i)
            full_speed(server.display_name(), full_count, i, stall_ms);
    }
    return 0;
}
