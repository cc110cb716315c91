// How precisely playback keeps a recording's timing, without a display: 1,000 records spaced 2 ms
// and 10,000 spaced 1 ms, replayed through a synthesizer that does nothing, with the system
// clock's precise waits, the reference replayer (clock_nanosleep to 200 us before each deadline,
// then a spin), a plain std::this_thread::sleep_for and a spin through every wait, taking turns in
// the same run, quiet, with two cores kept busy and with every core kept busy. "run/rec" is run
// time over recorded time; "CPU" is the playing thread's.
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
    using Make = ActionList (*)(int, double);
    bench::timing_table<Make>(synthesizer, {{"moves", &bench::spaced_moves}}, {{1000, 0.002}, {10000, 0.001}});
    return 0;
}
