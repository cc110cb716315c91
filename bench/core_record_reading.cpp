// Reading a record to play it, when the record carries a large member that the player has no use
// for (a hand-edited file's 20,000,000-element array): the playback step as the player reads it on
// every pass, beside the full unpacking of the record's members, in the same run.
//
// Run: bench_core_record_reading [elements]
#include "engine/action.h"
#include "engine/playback_step.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace mirvane;

namespace {

// Best of `runs` timings of `work`, in seconds.
template <typename Work> double best_of(int runs, Work work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = took.count() < best ? took.count() : best;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const long elements = argc > 1 ? std::atol(argv[1]) : 20000000;
    const Action record = Action::from_object(Object{{"delay", 0.02},
                                                     {"type", "mouse_move"},
                                                     {"x", 10},
                                                     {"y", 20},
                                                     {"unknown", Array(static_cast<std::size_t>(elements), Value(1))}});
    std::printf("A mouse_move record with an unknown member of %ld elements\n", elements);

    PlaybackStep step;
    const double step_time = best_of(50, [&] { step = record_step(record); });
    std::size_t members = 0;
    const double full_time = best_of(3, [&] { members = record.generic().size(); });
    if (step.kind != PlaybackStep::Kind::Move || step.x != 10 || members != 5) {
        std::printf("wrong result\n");
        return 1;
    }
    std::printf("%-44s %14.3f us\n", "playback step, as the player reads it", step_time * 1e6);
    std::printf("%-44s %14.3f us\n", "all members unpacked, for comparison", full_time * 1e6);
    std::printf("ratio: the step is read %.0fx faster (goal: a pass in the time of its delays, 0.02 s)\n",
                full_time / step_time);
    return 0;
}
