// Shared by the playback timing benchmarks: runs of evenly spaced records, the clocks that the
// system clock is measured against (a plain sleep_for, and a reference replayer that sleeps with
// clock_nanosleep to 200 us before each deadline and spins the rest), a load generator, and the
// figures of one run, printed side by side.
#pragma once

#include "engine/clock.h"
#include "engine/player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// The reference replayer's wait: clock_nanosleep (TIMER_ABSTIME on CLOCK_MONOTONIC) to 200 us
// before the deadline, then a spin on the clock. steady_clock is CLOCK_MONOTONIC on Linux.
class ReferenceClock final : public Clock {
public:
    double now() override { return monotonic_now(); }
    bool wait_until(double deadline, StopFlag& stop) override {
        double wake = deadline - 200e-6;
        if (monotonic_now() < wake) {
            timespec t{};
            t.tv_sec = static_cast<time_t>(wake);
            t.tv_nsec = static_cast<long>((wake - static_cast<double>(t.tv_sec)) * 1e9);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
            }
        }
        while (monotonic_now() < deadline) {
        }
        return !stop.is_set();
    }
};

// Spins on the clock through the whole wait, at the cost of a whole core: its waits end as close to
// their deadlines as this machine lets any wait end ("late" columns); what they lose is the
// machine's own (interrupts, the host's scheduling on a virtual machine). It is not the floor of
// the excess: a thread that never sleeps can pay more for each event it sends (on a virtual machine,
// waking the X server on an idle processor).
class SpinClock final : public Clock {
public:
    double now() override { return monotonic_now(); }
    bool wait_until(double deadline, StopFlag& stop) override {
        while (monotonic_now() < deadline) {
        }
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

private:
    template <typename F> void timed(F&& call) {
        double start = monotonic_now();
        call();
        seconds += monotonic_now() - start;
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

// `count` key records `spacing` seconds apart: presses and releases of "a" in turn.
inline ActionList spaced_keys(int count, double spacing) {
    ActionList actions;
    for (int i = 0; i < count; ++i)
        actions.push_back(Action::key(i % 2 == 0, spacing, Key::of_char(U'a')));
    return actions;
}

// CPU time of the calling thread, in seconds.
inline double thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Keeps `workers` processes spinning at the default priority for as long as it lives: the
// "loaded" conditions.
class LoadGenerator {
public:
    explicit LoadGenerator(int workers) {
        for (int i = 0; i < workers; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~LoadGenerator() {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

private:
    std::vector<pid_t> pids_;
};

struct RunFigures {
    double ratio = 0;                                            // run time / recorded time
    double mean_excess_us = 0;                                   // (run time - sum of delays) / records
    double median_block_excess_us = 0;                           // the same, median over the blocks
    double mean_late_us = 0, p50_us = 0, p99_us = 0, max_us = 0; // how late single waits ended
    double synthesis_us = 0;                                     // mean time of one synthesizer call
    double cpu_seconds = 0;                                      // CPU time of the playing thread
    double cpu_share = 0;                                        // that CPU time / run time
};

struct NamedClock {
    const char* name;
    Clock* clock;
};

// Plays `actions` through a Player on each clock in turn, `blocks` times over, so that all clocks
// meet the same moments of the machine's load: on a virtual machine, the host's load comes in bursts
// of a second or so, and a clock that met one alone would lose by it. Each clock plays on a thread
// of its own, as playback does, so that no clock inherits another's thread settings (timer slack,
// learnt margin); the threads take turns, one block each.
inline std::vector<RunFigures> compare_clocks(const ActionList& actions, InputSynthesizer& synthesizer,
                                              const std::vector<NamedClock>& clocks, int blocks) {
    double delays = 0;
    for (const Action& a : actions)
        delays += a.compact().delay;
    struct Totals {
        std::vector<double> lateness;
        std::vector<double> block_excess;
        double cpu = 0, elapsed = 0, synthesis = 0;
        std::size_t records = 0, runs = 0;
    };
    std::vector<Totals> totals(clocks.size());
    std::mutex turn_mutex;
    std::condition_variable turn_changed;
    std::size_t turn = 0;
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        workers.emplace_back([&, i] {
            LatenessProbe probe(*clocks[i].clock);
            for (int block = 0; block < blocks; ++block) {
                {
                    std::unique_lock lock(turn_mutex);
                    turn_changed.wait(lock,
                                      [&] { return turn == static_cast<std::size_t>(block) * clocks.size() + i; });
                }
                StopFlag stop;
                SynthesisProbe synthesis(synthesizer);
                Player player(synthesis, probe, stop);
                double cpu_before = thread_cpu_seconds();
                PlaybackOutcome outcome = player.play(actions, 1, [](const std::string&) {});
                totals[i].cpu += thread_cpu_seconds() - cpu_before;
                totals[i].elapsed += outcome.elapsed;
                totals[i].block_excess.push_back((outcome.elapsed - delays) / static_cast<double>(actions.size()));
                totals[i].synthesis += synthesis.seconds;
                totals[i].records += actions.size();
                totals[i].runs += 1;
                {
                    std::lock_guard lock(turn_mutex);
                    ++turn;
                }
                turn_changed.notify_all();
            }
            totals[i].lateness = std::move(probe.lateness);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::vector<RunFigures> figures(clocks.size());
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        Totals& t = totals[i];
        std::vector<double>& late = t.lateness;
        std::sort(late.begin(), late.end());
        RunFigures& f = figures[i];
        double recorded = delays * static_cast<double>(t.runs);
        f.ratio = t.elapsed / recorded;
        f.mean_excess_us = (t.elapsed - recorded) / static_cast<double>(t.records) * 1e6;
        std::sort(t.block_excess.begin(), t.block_excess.end());
        f.median_block_excess_us = t.block_excess[t.block_excess.size() / 2] * 1e6;
        double late_sum = 0;
        for (double l : late)
            late_sum += l;
        f.synthesis_us = t.synthesis / static_cast<double>(t.records) * 1e6;
        f.mean_late_us = late_sum / static_cast<double>(late.size()) * 1e6;
        f.p50_us = late[late.size() / 2] * 1e6;
        f.p99_us = late[late.size() * 99 / 100] * 1e6;
        f.max_us = late.back() * 1e6;
        f.cpu_seconds = t.cpu;
        f.cpu_share = t.cpu / t.elapsed;
    }
    return figures;
}

// "excess" is the time a record adds to the recording's, as a mean over all records, and as the
// median of the blocks' means, which a burst of the machine's load in one block does not move.
inline void print_header() {
    std::printf("%-8s %-6s %-15s %-24s %8s %9s %9s %9s %9s %8s %8s %8s %10s\n", "load", "what", "records", "clock",
                "run/rec", "excess", "blk med", "late mean", "p50", "p99", "max", "synth", "CPU");
    std::printf("%-8s %-6s %-15s %-24s %8s %9s %9s %9s %9s %8s %8s %8s %10s\n", "", "", "", "", "", "us/rec", "us/rec",
                "us", "us", "us", "us", "us/rec", "s (share)");
}

inline void print_row(const char* load, const char* what, const std::string& records, const char* clock,
                      const RunFigures& f) {
    std::printf("%-8s %-6s %-15s %-24s %8.4f %9.1f %9.1f %9.1f %9.1f %8.1f %8.0f %8.1f %5.2f (%2.0f%%)\n", load, what,
                records.c_str(), clock, f.ratio, f.mean_excess_us, f.median_block_excess_us, f.mean_late_us, f.p50_us,
                f.p99_us, f.max_us, f.synthesis_us, f.cpu_seconds, 100 * f.cpu_share);
}

// The cores this process may run on: the machine's, or fewer under an affinity mask (taskset).
inline int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// One line per case and load: how the system clock compares with a plain sleep_for, the figure that
// playback's waits must win, and what each costs in CPU.
struct Summary {
    std::string load, what, records;
    RunFigures system, sleep_for;
};

inline void print_summary(const std::vector<Summary>& lines) {
    std::printf("\nSystemClock::wait_until against sleep_for (excess: mean us/rec and block median; CPU share):\n");
    std::printf("%-8s %-6s %-15s %19s %19s %13s %13s  %s\n", "load", "what", "records", "SystemClock", "sleep_for",
                "CPU system", "CPU sleep", "ahead");
    for (const Summary& l : lines) {
        bool ahead = l.system.mean_excess_us < l.sleep_for.mean_excess_us &&
                     l.system.median_block_excess_us < l.sleep_for.median_block_excess_us;
        std::printf("%-8s %-6s %-15s %9.1f / %7.1f %9.1f / %7.1f %12.1f%% %12.1f%%  %s\n", l.load.c_str(),
                    l.what.c_str(), l.records.c_str(), l.system.mean_excess_us, l.system.median_block_excess_us,
                    l.sleep_for.mean_excess_us, l.sleep_for.median_block_excess_us, 100 * l.system.cpu_share,
                    100 * l.sleep_for.cpu_share, ahead ? "yes" : "NO");
    }
}

// Runs every (count, spacing) case of `runs` with the records `make` builds, on the system clock,
// the reference replayer, sleep_for and a spin through every wait, at three loads: quiet, two cores
// kept busy, and every core that this process may run on kept busy. Prints a table, then a summary
// of the system clock against sleep_for. Each case is split into interleaved blocks of about
// BLOCK_SECONDS. The reference plays twice, as two clocks: how far apart its two rows come out is
// how far apart the same clock comes out here, the least difference between two rows that means
// anything.
template <typename Make>
void timing_table(InputSynthesizer& synthesizer, const std::vector<std::pair<const char*, Make>>& kinds,
                  const std::vector<std::pair<int, double>>& runs) {
    constexpr double BLOCK_SECONDS = 0.25;
    SystemClock system;
    ReferenceClock reference, reference_again;
    SleepForClock sleep_for;
    SpinClock spin;
    const std::vector<NamedClock> clocks = {{"SystemClock::wait_until", &system},
                                            {"reference (200 us spin)", &reference},
                                            {"reference, again", &reference_again},
                                            {"sleep_for", &sleep_for},
                                            {"spin through the wait", &spin}};
    const int cores = usable_cores();
    const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Loads: quiet; 2 busy (two spinning processes); %d busy (every core this process may run on, of the "
                "machine's %d).\n",
                cores, machine);
    std::printf("Clocks take turns in blocks of %.2f s of records.\n", BLOCK_SECONDS);
    print_header();
    std::vector<Summary> summary;
    for (int busy : {0, std::min(2, cores), cores}) {
        const std::string load = busy == 0 ? "quiet" : std::to_string(busy) + " busy";
        std::unique_ptr<LoadGenerator> generator;
        if (busy > 0)
            generator = std::make_unique<LoadGenerator>(busy);
        for (const auto& [what, make] : kinds) {
            for (const auto& [count, spacing] : runs) {
                int blocks = std::max(1, static_cast<int>(count * spacing / BLOCK_SECONDS + 0.5));
                ActionList block = make(count / blocks, spacing);
                std::vector<RunFigures> f = compare_clocks(block, synthesizer, clocks, blocks);
                std::string records = std::to_string(count) + " x " + std::to_string(int(spacing * 1e3)) + " ms";
                for (std::size_t i = 0; i < clocks.size(); ++i)
                    print_row(load.c_str(), what, records, clocks[i].name, f[i]);
                summary.push_back({load, what, records, f[0], f[3]});
                std::fflush(stdout);
            }
        }
    }
    print_summary(summary);
}

} // namespace mirvane::bench
