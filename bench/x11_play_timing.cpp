// How precisely playback keeps a recording's timing when it synthesizes through XTest on a private
// Xvfb: pointer moves and keys, 1,000 records spaced 2 ms and 10,000 spaced 1 ms, replayed with the
// system clock's precise waits, the reference replayer (clock_nanosleep to 200 us before each
// deadline, then a spin), a plain std::this_thread::sleep_for and a spin through every wait, taking
// turns in the same run, quiet, with two cores kept busy and with every core kept busy.
// "run/rec" is run time over recorded time; "CPU" is the playing thread's. First, the cost of one
// synthesized event, sent at once as playback does, beside the same event followed by a round trip
// (XSync).
#include "play_timing.h"

#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

using namespace mirvane;

int main() {
    test::PrivateXvfb xvfb;
    auto synthesizer = make_x11_synthesizer(xvfb.display_name());

    constexpr int EVENTS = 20000;
    double start = monotonic_now();
    for (int i = 0; i < EVENTS; ++i)
        synthesizer->move_to(i % 500, i % 400);
    double flushed = (monotonic_now() - start) / EVENTS;
    start = monotonic_now();
    for (int i = 0; i < EVENTS; ++i) {
        synthesizer->move_to(i % 500, i % 400);
        synthesizer->finish(); // a round trip: the server has handled the event when it returns
    }
    double synced = (monotonic_now() - start) / EVENTS;
    std::printf("one pointer move through XTest: %.1f us sent at once, %.1f us with a round trip\n", flushed * 1e6,
                synced * 1e6);

    using Make = ActionList (*)(int, double);
    bench::timing_table<Make>(*synthesizer, {{"moves", &bench::spaced_moves}, {"keys", &bench::spaced_keys}},
                              {{1000, 0.002}, {10000, 0.001}});
    return 0;
}
