// Recording fidelity: pointer motion injected with XTest at a mean rate on a private Xvfb and
// recorded through the real pointer hook and the Recorder. For each event, the recorded delay is
// compared with the true spacing of the injections; beside it, the same figure for delays taken
// from a clock read when each event reaches the hook, in the same run. The server stamps an event
// when it processes the injection: on a busy machine, the server's lag in waking up shows in the
// line "event's own time - injection" and in the first figure.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

// After the engine's headers: Xlib's macros (KeyPress, None...) would break their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using mirvane::monotonic_now;

// Sleeps until `deadline`. No spinning: the X server and the hook's thread need the processor
// more than the injection needs to be punctual, since its true time is read after it anyway.
void wait_until(double deadline) {
    double left = deadline - monotonic_now();
    if (left > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
}

struct Arrival {
    std::int32_t x, y;
    double arrived;
};

// Event i moves the pointer to a position of its own, so that each record is matched to its
// injection whatever happens on the way.
std::int32_t x_of(int i) {
    return 1 + i % 1000;
}
std::int32_t y_of(int i) {
    return 1 + i / 1000;
}

void run(const std::string& display_name, double rate, int count) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    XTestFakeMotionEvent(display, 0, 0, 0, CurrentTime);
    XSync(display, False);

    mirvane::Recorder recorder;
    std::vector<Arrival> arrivals;
    arrivals.reserve(static_cast<std::size_t>(count) + 16);
    mirvane::PointerCallbacks callbacks = recorder.pointer_callbacks();
    auto log_move = callbacks.on_move;
    callbacks.on_move = [&](std::int32_t x, std::int32_t y, double time) {
        arrivals.push_back({x, y, monotonic_now()});
        log_move(x, y, time);
    };
    auto hook = mirvane::make_x11_input_hook(display_name, callbacks, {});
    const double recorder_start = monotonic_now();
    recorder.start(recorder_start);
    hook->start();

    // Spacings drawn around the mean period, so that events do not keep one phase against the
    // server's millisecond clock: its rounding then shows in full.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> spacing(0.5 / rate, 1.5 / rate);
    std::vector<double> sent(static_cast<std::size_t>(count));
    double deadline = monotonic_now() + 0.05;
    for (int i = 0; i < count; ++i) {
        deadline += spacing(random);
        wait_until(deadline);
        double before = monotonic_now();
        XTestFakeMotionEvent(display, 0, x_of(i), y_of(i), CurrentTime);
        XFlush(display);
        sent[static_cast<std::size_t>(i)] = (before + monotonic_now()) / 2.0;
    }
    XSync(display, False);
    hook->stop();
    recorder.stop();
    XCloseDisplay(display);

    // Records in order, each matched to its injection by position.
    std::vector<int> index_of;
    std::vector<double> recorded_delay;
    auto records = recorder.snapshot();
    for (const mirvane::Action& action : *records) {
        const auto& c = action.compact();
        index_of.push_back((c.y - 1) * 1000 + (c.x - 1));
        recorded_delay.push_back(c.delay);
    }
    std::vector<double> event_error, arrival_error, lateness;
    int out_of_order = 0;
    for (std::size_t k = 1; k < index_of.size(); ++k) {
        int i = index_of[k], previous = index_of[k - 1];
        if (i != previous + 1 || i >= count || arrivals[k].x != x_of(i) || arrivals[k].y != y_of(i)) {
            ++out_of_order;
            continue;
        }
        double true_spacing = sent[static_cast<std::size_t>(i)] - sent[static_cast<std::size_t>(previous)];
        event_error.push_back(std::abs(recorded_delay[k] - true_spacing));
        arrival_error.push_back(std::abs((arrivals[k].arrived - arrivals[k - 1].arrived) - true_spacing));
    }
    std::vector<double> stamp_offset; // the event's own time minus its injection
    double event_time = recorder_start;
    for (std::size_t k = 0; k < index_of.size(); ++k) {
        event_time += recorded_delay[k];
        if (index_of[k] >= 0 && index_of[k] < count) {
            lateness.push_back(arrivals[k].arrived - sent[static_cast<std::size_t>(index_of[k])]);
            stamp_offset.push_back(event_time - sent[static_cast<std::size_t>(index_of[k])]);
        }
    }

    auto ms = [](double seconds) { return seconds * 1000.0; };
    std::printf("%6.0f events/s: %d injected, %zu recorded, %d not in sequence\n", rate, count, index_of.size(),
                out_of_order);
    std::printf("    |recorded delay - true spacing|, event's own time:  p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms  "
                "(goal p99 <= 2 ms: %s)\n",
                ms(percentile(event_error, 0.5)), ms(percentile(event_error, 0.99)), ms(percentile(event_error, 1.0)),
                percentile(event_error, 0.99) <= 0.002 ? "met" : "NOT MET");
    std::printf("    |recorded delay - true spacing|, clock on arrival:  p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms\n",
                ms(percentile(arrival_error, 0.5)), ms(percentile(arrival_error, 0.99)),
                ms(percentile(arrival_error, 1.0)));
    std::printf("    arrival after injection:                            p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms\n",
                ms(percentile(lateness, 0.5)), ms(percentile(lateness, 0.99)), ms(percentile(lateness, 1.0)));
    std::printf("    event's own time - injection:  min %6.3f ms        p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms\n",
                ms(percentile(stamp_offset, 0.0)), ms(percentile(stamp_offset, 0.5)),
                ms(percentile(stamp_offset, 0.99)), ms(percentile(stamp_offset, 1.0)));
}

} // namespace

int main() {
    mirvane::test::PrivateXvfb server;
    std::printf("Recording fidelity on a private Xvfb (%s), pointer motion injected with XTest, spacings drawn "
                "uniformly between 0.5 and 1.5 times the mean period\n",
                server.display_name().c_str());
    run(server.display_name(), 100.0, 500);
    run(server.display_name(), 1000.0, 5000);
    return 0;
}
