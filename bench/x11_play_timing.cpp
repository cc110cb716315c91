// How precisely playback keeps a recording's timing when it synthesizes through XTest on a private
// Xvfb: 10,000 pointer moves spaced 1 ms, replayed with the system clock's precise waits and with a
// plain std::this_thread::sleep_for, in the same run. Also the cost of one synthesized event, sent
// with XFlush as playback does, beside the same event followed by a round trip (XSync).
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
    std::printf("one pointer move through XTest: %.1f us with XFlush, %.1f us with a round trip\n", flushed * 1e6,
                synced * 1e6);

    SystemClock precise;
    bench::SleepForClock plain;
    // Each run is made of ten blocks, played in turn with each clock.
    const std::pair<int, double> runs[] = {{10000, 0.001}, {1000, 0.010}};
    for (const auto& [count, spacing] : runs) {
        ActionList block = bench::spaced_moves(count / 10, spacing);
        std::printf("%d records spaced %.0f ms, XTest on a private Xvfb:\n", count, spacing * 1e3);
        auto [a, b] = bench::compare_clocks(block, *synthesizer, precise, plain, 10);
        bench::print_figures("SystemClock::wait_until", a);
        bench::print_figures("sleep_for (baseline)", b);
        std::printf("  run time over recorded time: +%.2f %% precise, +%.2f %% sleep_for\n",
                    a.mean_excess_us / (spacing * 1e4), b.mean_excess_us / (spacing * 1e4));
    }
    return 0;
}
