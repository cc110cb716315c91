// Shared by the playback timing benchmarks: a run of evenly spaced records, the plain-sleep clock
// that serves as the baseline, and the figures of one run.
#pragma once

#include "engine/clock.h"
#include "engine/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace mirvane::bench {

// The baseline: a plain std::this_thread::sleep_for of what is left to the deadline.
class SleepForClock final : public Clock {
public:
    double now() override { return monotonic_now(); }
    bool wait_until(double deadline, StopFlag& stop) override {
        double left = deadline - monotonic_now();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        return !stop.is_set();
    }
};

// Passes every call on to `inner` and notes how late each wait ended.
class LatenessProbe final : public Clock {
public:
    explicit LatenessProbe(Clock& inner) : inner_(inner) {}
    double now() override { return inner_.now(); }
    bool wait_until(double deadline, StopFlag& stop) override {
        bool reached = inner_.wait_until(deadline, stop);
        lateness.push_back(inner_.now() - deadline);
        return reached;
    }
    std::vector<double> lateness;

private:
    Clock& inner_;
};

// `count` pointer moves `spacing` seconds apart, back and forth along a line.
inline ActionList spaced_moves(int count, double spacing) {
    ActionList actions;
    for (int i = 0; i < count; ++i)
        actions.push_back(Action::mouse_move(spacing, 100 + i % 200, 100 + i % 100));
    return actions;
}

inline double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct RunFigures {
    double mean_excess_us = 0;                 // (run time - sum of delays) / records
    double p50_us = 0, p99_us = 0, max_us = 0; // how late single waits ended
    double cpu_share = 0;                      // CPU time of the process / run time
};

// Plays `actions` once through a Player on `clock` and `synthesizer`.
inline RunFigures measure_run(const ActionList& actions, InputSynthesizer& synthesizer, Clock& clock) {
    LatenessProbe probe(clock);
    StopFlag stop;
    Player player(synthesizer, probe, stop);
    double delays = 0;
    for (const Action& a : actions)
        delays += a.compact().delay;
    double cpu_before = cpu_seconds();
    PlaybackOutcome outcome = player._play_actions(actions, 1, [](const std::string&) {});
    double cpu = cpu_seconds() - cpu_before;

    std::vector<double>& late = probe.lateness;
    std::sort(late.begin(), late.end());
    RunFigures f;
    f.mean_excess_us = (outcome.elapsed - delays) / static_cast<double>(actions.size()) * 1e6;
    f.p50_us = late[late.size() / 2] * 1e6;
    f.p99_us = late[late.size() * 99 / 100] * 1e6;
    f.max_us = late.back() * 1e6;
    f.cpu_share = cpu / outcome.elapsed;
    return f;
}

inline void print_figures(const char* name, const RunFigures& f) {
    std::printf(
        "  %-24s mean excess %8.1f us/record   wait lateness p50 %7.1f  p99 %8.1f  max %8.1f us   cpu %3.0f%%\n", name,
        f.mean_excess_us, f.p50_us, f.p99_us, f.max_us, 100 * f.cpu_share);
}

} // namespace mirvane::bench
