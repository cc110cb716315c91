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

// Passes every call on to `inner` and adds up the time the calls took.
class SynthesisProbe final : public InputSynthesizer {
public:
    explicit SynthesisProbe(InputSynthesizer& inner) : inner_(inner) {}
    void move_to(std::int32_t x, std::int32_t y) override {
        timed([&] { inner_.move_to(x, y); });
    }
    void button(PointerButton b, bool down) override {
        timed([&] { inner_.button(b, down); });
    }
    void scroll(std::int32_t dx, std::int32_t dy) override {
        timed([&] { inner_.scroll(dx, dy); });
    }
    void key(const Key& k, bool down) override {
        timed([&] { inner_.key(k, down); });
    }
    void finish() override { inner_.finish(); }
    double seconds = 0;
    std::size_t calls = 0;

private:
    template <typename F> void timed(F&& call) {
        double start = monotonic_now();
        call();
        seconds += monotonic_now() - start;
        ++calls;
    }
    InputSynthesizer& inner_;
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
    double mean_excess_us = 0;                                   // (run time - sum of delays) / records
    double mean_late_us = 0, p50_us = 0, p99_us = 0, max_us = 0; // how late single waits ended
    double synthesis_us = 0;                                     // mean time of one synthesizer call
    double cpu_share = 0;                                        // CPU time of the process / run time
};

// Plays `actions` through a Player on each clock in turn, `blocks` times over, so that both
// clocks meet the same moments of the machine's load; returns the figures of each clock.
inline std::pair<RunFigures, RunFigures> compare_clocks(const ActionList& actions, InputSynthesizer& synthesizer,
                                                        Clock& first, Clock& second, int blocks) {
    double delays = 0;
    for (const Action& a : actions)
        delays += a.compact().delay;
    struct Totals {
        std::vector<double> lateness;
        double excess = 0, cpu = 0, elapsed = 0, synthesis = 0;
        std::size_t records = 0;
    } totals[2];
    Clock* clocks[2] = {&first, &second};
    for (int block = 0; block < blocks; ++block) {
        for (int i = 0; i < 2; ++i) {
            LatenessProbe probe(*clocks[i]);
            StopFlag stop;
            SynthesisProbe synthesis(synthesizer);
            Player player(synthesis, probe, stop);
            double cpu_before = cpu_seconds();
            PlaybackOutcome outcome = player.play(actions, 1, [](const std::string&) {});
            totals[i].cpu += cpu_seconds() - cpu_before;
            totals[i].elapsed += outcome.elapsed;
            totals[i].excess += outcome.elapsed - delays;
            totals[i].synthesis += synthesis.seconds;
            totals[i].records += actions.size();
            totals[i].lateness.insert(totals[i].lateness.end(), probe.lateness.begin(), probe.lateness.end());
        }
    }
    RunFigures figures[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<double>& late = totals[i].lateness;
        std::sort(late.begin(), late.end());
        figures[i].mean_excess_us = totals[i].excess / static_cast<double>(totals[i].records) * 1e6;
        double late_sum = 0;
        for (double l : late)
            late_sum += l;
        figures[i].synthesis_us = totals[i].synthesis / static_cast<double>(totals[i].records) * 1e6;
        figures[i].mean_late_us = late_sum / static_cast<double>(late.size()) * 1e6;
        figures[i].p50_us = late[late.size() / 2] * 1e6;
        figures[i].p99_us = late[late.size() * 99 / 100] * 1e6;
        figures[i].max_us = late.back() * 1e6;
        figures[i].cpu_share = totals[i].cpu / totals[i].elapsed;
    }
    return {figures[0], figures[1]};
}

inline void print_figures(const char* name, const RunFigures& f) {
    std::printf("  %-24s mean excess %6.1f us/record = wait lateness %6.1f + synthesis %5.1f + rest | "
                "lateness p50 %5.1f p99 %7.1f max %7.1f us | cpu %3.0f%%\n",
                name, f.mean_excess_us, f.mean_late_us, f.synthesis_us, f.p50_us, f.p99_us, f.max_us,
                100 * f.cpu_share);
}

} // namespace mirvane::bench
