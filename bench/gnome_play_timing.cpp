// Playback's timing in a GNOME Wayland session beside X11's, and what bounding the remote desktop's
// input calls in flight changes. The same scripts are played through the X11 synthesizer (XTest,
// on a private Xvfb, into an X client of the benchmark's own) and through the GNOME synthesizer
// (Mutter's remote desktop, in a private headless GNOME session, into wev) with calls unbounded
// (sent without asking for answers, as before the bound) and bounded at 2 to 64 calls,
// MAX_CALLS_IN_FLIGHT among them. Every record moves the pointer within the receiving client's
// window.
//
// 1. Moves 2 ms apart, in blocks of 0.25 s that take turns, so that every row meets the same
//    moments of the machine's load: the player's excess per record (mean, and median of the blocks'),
//    and the spacing of the moves' times at the client (the server's stamps, in whole
//    milliseconds). X11, GNOME unbounded twice (the spread of two rows of the same), and GNOME at
//    MAX_CALLS_IN_FLIGHT.
// 2. Moves and keys without pauses: the run's own time (the seconds of the closing status), when
//    the client had the last event after the run's end, and how much dbus-daemon grew.
// 3. A stop request 0.5 s into a run of moves without pauses, as F10 makes: how long the client
//    went on receiving moves after it.
#include "engine/clock.h"
#include "engine/player.h"
#include "gnome/gnome_session.h"
#include "gnome/wev_client.h"
#include "gnome_bench_folder.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/x11/x11_backend.h"
#include "play_timing.h"
#include "support/xvfb.h"
#include "x11/test_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace mirvane;

// Every point lies in the receiving client's window: wev's is 640 x 480 in the middle of the
// 1280 x 720 monitor, where the X client's window is put too.
constexpr int WINDOW_X = 320, WINDOW_Y = 120, WINDOW_WIDTH = 640, WINDOW_HEIGHT = 480;

ActionList moves(int count, double spacing) {
    ActionList actions;
    for (int i = 0; i < count; ++i)
        actions.push_back(Action::mouse_move(spacing, WINDOW_X + 100 + i % 400, WINDOW_Y + 100 + (i / 400) % 200));
    return actions;
}

// A receiving client, read as the times of the events it has had so far (milliseconds of the
// monotonic clock, cut to 32 bits), pointer moves or keys.
using ArrivalTimes = std::function<std::vector<std::uint32_t>(bool keys)>;

struct Target {
    std::string name;
    std::unique_ptr<InputSynthesizer> synthesizer;
    ArrivalTimes arrivals;
    pid_t bus = -1; // GNOME: the session bus's dbus-daemon
};

std::uint32_t monotonic_ms(double seconds) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds * 1e3));
}

// Signed milliseconds from `from` to `to`, on the 32-bit millisecond clock.
double ms_between(std::uint32_t from, std::uint32_t to) {
    return static_cast<double>(static_cast<std::int32_t>(to - from));
}

// A process's resident memory, in MB.
double resident_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// Keeps the highest resident memory of `pid` while it lives, read every 20 ms.
class MemoryWatch {
public:
    explicit MemoryWatch(pid_t pid) : pid_(pid), start_(pid > 0 ? resident_mb(pid) : 0.0), peak_(start_) {
        if (pid > 0)
            thread_ = std::thread([this] {
                while (!done_) {
                    peak_ = std::max(peak_.load(), resident_mb(pid_));
                    std::this_thread::sleep_for(20ms);
                }
            });
    }
    ~MemoryWatch() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    double growth() const { return peak_ - start_; }

private:
    pid_t pid_;
    double start_;
    std::atomic<double> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Waits until the client has had no new event for 0.2 s: it has had all of a run's.
std::vector<std::uint32_t> settled(const Target& target, bool keys) {
    std::vector<std::uint32_t> times = target.arrivals(keys);
    for (;;) {
        std::this_thread::sleep_for(200ms);
        std::vector<std::uint32_t> now = target.arrivals(keys);
        if (now.size() == times.size())
            return now;
        times = std::move(now);
    }
}

struct Played {
    PlaybackOutcome outcome;
    double started = 0, returned = 0, stop_requested = 0;
    std::vector<std::uint32_t> arrivals; // the run's own, at the client
    double bus_growth_mb = 0;
};

// Plays `actions` once through `synthesizer` (the target's, or a probe around it), as a run does,
// and collects what the client had of it; the client has had all of the runs before. With
// `stop_after` > 0, a stop request comes that many seconds after the start.
Played play(const Target& target, InputSynthesizer& synthesizer, const ActionList& actions, bool keys,
            double stop_after = 0) {
    const std::size_t before = target.arrivals(keys).size();
    Played p;
    {
        MemoryWatch bus(target.bus);
        StopFlag stop;
        SystemClock clock;
        Player player(synthesizer, clock, stop);
        std::thread stopper;
        if (stop_after > 0)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::duration<double>(stop_after));
                p.stop_requested = monotonic_now();
                stop.set();
            });
        p.started = monotonic_now();
        p.outcome = player.play(actions, 1, [](const std::string&) {});
        p.returned = monotonic_now();
        if (stopper.joinable())
            stopper.join();
        p.arrivals = settled(target, keys);
        p.bus_growth_mb = bus.growth();
    }
    p.arrivals.erase(p.arrivals.begin(), p.arrivals.begin() + static_cast<std::ptrdiff_t>(before));
    return p;
}

double delays_of(const ActionList& actions) {
    double delays = 0;
    for (const Action& a : actions)
        delays += a.compact().delay;
    return delays;
}

void spaced_table(const std::vector<const Target*>& targets) {
    constexpr int RECORDS = 6000, BLOCK = 125;
    constexpr double SPACING = 0.002;
    const ActionList block = moves(BLOCK, SPACING);
    const double delays = delays_of(block);
    struct Totals {
        std::vector<double> excess; // per block
        double synthesis = 0;
        std::vector<double> spacing;
        std::size_t received = 0;
    };
    std::vector<Totals> totals(targets.size());
    for (int round = 0; round < RECORDS / BLOCK; ++round) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            bench::SynthesisProbe probe(*targets[i]->synthesizer);
            Played p = play(*targets[i], probe, block, false);
            totals[i].excess.push_back((p.outcome.elapsed - delays) / BLOCK);
            totals[i].synthesis += probe.seconds / BLOCK;
            totals[i].received += p.arrivals.size();
            for (std::size_t k = 1; k < p.arrivals.size(); ++k)
                totals[i].spacing.push_back(ms_between(p.arrivals[k - 1], p.arrivals[k]));
        }
    }
    const double rounds = RECORDS / BLOCK;
    std::printf("\n1. %d pointer moves %.0f ms apart, in blocks of %d that take turns\n", RECORDS, SPACING * 1e3,
                BLOCK);
    std::printf("%-22s %10s %10s %10s %10s %14s %12s %8s\n", "", "excess", "blk med", "synthesis", "at client",
                "spacing mean", "spacing sd", "> 3 ms");
    std::printf("%-22s %10s %10s %10s %10s %14s %12s %8s\n", "", "us/record", "us/record", "us/record", "moves", "ms",
                "ms", "share");
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Totals& t = totals[i];
        double excess = 0;
        for (double e : t.excess)
            excess += e;
        std::sort(t.excess.begin(), t.excess.end());
        double sum = 0, squares = 0;
        std::size_t late = 0;
        for (double s : t.spacing) {
            sum += s;
            squares += s * s;
            late += s > 3.0;
        }
        const double n = std::max<double>(1, static_cast<double>(t.spacing.size()));
        const double mean = sum / n;
        std::printf("%-22s %10.1f %10.1f %10.1f %10zu %14.3f %12.3f %7.1f%%\n", targets[i]->name.c_str(),
                    excess / rounds * 1e6, t.excess[t.excess.size() / 2] * 1e6, t.synthesis / rounds * 1e6, t.received,
                    mean, std::sqrt(std::max(0.0, squares / n - mean * mean)), 100.0 * static_cast<double>(late) / n);
        std::fflush(stdout);
    }
}

void burst_table(const std::vector<Target>& targets) {
    struct Burst {
        const char* what;
        ActionList actions;
        bool keys;
    };
    const std::vector<Burst> bursts = {{"100000 moves", moves(100000, 0), false},
                                       {"20000 keys", bench::spaced_keys(20000, 0), true}};
    std::printf("\n2. Records without pauses: the run's time, and the client's last event after the run's end\n");
    std::printf("%-14s %-22s %10s %10s %14s %12s\n", "", "", "run", "at client", "last after end", "bus growth");
    std::printf("%-14s %-22s %10s %10s %14s %12s\n", "", "", "s", "events", "ms", "MB");
    for (const Burst& burst : bursts) {
        for (const Target& target : targets) {
            Played p = play(target, *target.synthesizer, burst.actions, burst.keys);
            const double after = p.arrivals.empty() ? 0 : ms_between(monotonic_ms(p.returned), p.arrivals.back());
            std::printf("%-14s %-22s %10.2f %10zu %14.0f %12.1f\n", burst.what, target.name.c_str(), p.outcome.elapsed,
                        p.arrivals.size(), after, p.bus_growth_mb);
            std::fflush(stdout);
        }
    }
}

void stop_table(const std::vector<Target>& targets) {
    constexpr double STOP_AFTER = 0.5;
    const ActionList actions = moves(1000000, 0);
    std::printf("\n3. A stop request %.1f s into 1000000 moves without pauses\n", STOP_AFTER);
    std::printf("%-22s %10s %10s %16s %14s %12s\n", "", "played", "at client", "last after stop", "run ended",
                "bus growth");
    std::printf("%-22s %10s %10s %16s %14s %12s\n", "", "records", "moves", "ms", "ms after stop", "MB");
    for (const Target& target : targets) {
        Played p = play(target, *target.synthesizer, actions, false, STOP_AFTER);
        const double after = p.arrivals.empty() ? 0 : ms_between(monotonic_ms(p.stop_requested), p.arrivals.back());
        std::printf("%-22s %10llu %10zu %16.0f %14.1f %12.1f\n", target.name.c_str(),
                    static_cast<unsigned long long>(p.outcome.total_actions_played), p.arrivals.size(), after,
                    (p.returned - p.stop_requested) * 1e3, p.bus_growth_mb);
        std::fflush(stdout);
    }
}

std::vector<std::uint32_t> wev_arrivals(const test::WevClient& wev, bool keys) {
    std::vector<std::uint32_t> times;
    for (const test::WaylandEvent& e : wev.events())
        if (keys ? e.kind == test::WaylandEvent::Kind::Key : e.kind == test::WaylandEvent::Kind::Motion)
            times.push_back(e.time);
    return times;
}

std::vector<std::uint32_t> x_arrivals(test::TestWindow& window, bool keys) {
    std::vector<std::uint32_t> times;
    for (const test::ReceivedEvent& e : window.events()) {
        const bool key = e.kind == test::ReceivedEvent::Kind::KeyDown || e.kind == test::ReceivedEvent::Kind::KeyUp;
        if (keys ? key : e.kind == test::ReceivedEvent::Kind::Motion)
            times.push_back(static_cast<std::uint32_t>(e.time));
    }
    return times;
}

} // namespace

int main() {
    const std::string folder = mirvane::bench::gnome_bench_folder();
    if (folder.empty())
        return 0;
    int status = 0;
    try {
        test::PrivateXvfb xvfb("1280x720x24");
        test::TestWindow x_window(xvfb.display_name(), WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT);
        test::PrivateGnomeSession session(folder);
        test::WevClient wev(session.environment(), folder + "/wev.log");
        if (!wev.wait_for_focus(20s))
            throw std::runtime_error("wev got no keyboard focus");
        // The session's own pointer enters wev's window first, so that every move of a run is one of wev's.
        session.devices().move_to(640, 360);
        session.devices().flush();

        std::vector<Target> targets;
        targets.push_back({"X11 (XTest)", make_x11_synthesizer(xvfb.display_name()),
                           [&](bool keys) { return x_arrivals(x_window, keys); }});
        auto gnome = [&](const std::string& name, std::size_t bound) {
            targets.push_back({name, make_gnome_synthesizer("", bound),
                               [&](bool keys) { return wev_arrivals(wev, keys); }, session.bus_pid()});
        };
        gnome("GNOME, unbounded", UNBOUNDED_CALLS);
        for (std::size_t bound : {2, 4, 8, 16, 32, 64})
            gnome("GNOME, " + std::to_string(bound) + (bound == MAX_CALLS_IN_FLIGHT ? " in flight *" : " in flight"),
                  bound);
        // Two rows of the same: how far apart they come out is how far apart the same synthesizer
        // comes out here, the least difference between two rows that means anything.
        gnome("GNOME, unbounded again", UNBOUNDED_CALLS);
        settled(targets.front(), false);
        settled(targets.back(), false);
        std::printf("Playback into a client of each display server (* the bound that playback uses)\n");
        std::vector<const Target*> spaced;
        for (const Target& t : targets)
            if (t.name.find("flight") == std::string::npos || t.name.find('*') != std::string::npos)
                spaced.push_back(&t);
        spaced_table(spaced);
        targets.pop_back();
        burst_table(targets);
        stop_table(targets);
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
