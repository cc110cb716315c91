// How precisely playback keeps a recording's timing, without a display: 10,000 records spaced
// 1 ms (and a second run spaced 10 ms, the pace of ordinary pointer motion) replayed through a
// synthesizer that does nothing, once with the system clock's precise waits and once with a plain
// std::this_thread::sleep_for, in the same run.
#include "play_timing.h"

using namespace mirvane;

namespace {

struct NullSynthesizer final : InputSynthesizer {
    void move_to(std::int32_t, std::int32_t) override {}
    void button(PointerButton, bool) override {}
    void scroll(std::int32_t, std::int32_t) override {}
    void key(const Key&, bool) override {}
    void finish() override {}
};

} // namespace

int main() {
    NullSynthesizer synthesizer;
    SystemClock precise;
    bench::SleepForClock plain;
    // Each run is made of ten blocks, played in turn with each clock.
    const std::pair<int, double> runs[] = {{10000, 0.001}, {1000, 0.010}};
    for (const auto& [count, spacing] : runs) {
        ActionList block = bench::spaced_moves(count / 10, spacing);
        std::printf("%d records spaced %.0f ms, null synthesizer:\n", count, spacing * 1e3);
        auto [a, b] = bench::compare_clocks(block, synthesizer, precise, plain, 10);
        bench::print_figures("SystemClock::wait_until", a);
        bench::print_figures("sleep_for (baseline)", b);
        std::printf("  run time over recorded time: +%.2f %% precise, +%.2f %% sleep_for\n",
                    a.mean_excess_us / (spacing * 1e4), b.mean_excess_us / (spacing * 1e4));
    }
    return 0;
}
