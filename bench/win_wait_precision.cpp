// How late the clock's precise waits end on Windows, with the system timer at its default tick and
// with the finer resolution that a playback run holds (RaisedTimerResolution), side by side in the
// same run: blocks of waits of 1 to 10 ms, alternating between the two. Also the CPU share, since
// what a coarse tick costs in precision the clock's last stretch pays for in spinning.
#include "engine/clock.h"
#include "platform/win/win_timer_resolution.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace mirvane;

namespace {

double cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

struct Totals {
    std::vector<double> lateness;
    double cpu = 0, elapsed = 0;
};

void run_block(Totals& totals, int waits) {
    SystemClock clock;
    StopFlag stop;
    const double cpu_before = cpu_seconds(), start = monotonic_now();
    for (int i = 0; i < waits; ++i) {
        const double deadline = clock.now() + 0.001 * (1 + i % 10);
        clock.wait_until(deadline, stop);
        totals.lateness.push_back(clock.now() - deadline);
    }
    totals.elapsed += monotonic_now() - start;
    totals.cpu += cpu_seconds() - cpu_before;
}

void print(const char* name, Totals& totals) {
    std::vector<double>& late = totals.lateness;
    std::sort(late.begin(), late.end());
    std::printf("  %-34s lateness p50 %7.1f  p99 %8.1f  max %8.1f us   cpu %3.0f%%\n", name,
                late[late.size() / 2] * 1e6, late[late.size() * 99 / 100] * 1e6, late.back() * 1e6,
                100 * totals.cpu / totals.elapsed);
}

} // namespace

int main() {
    constexpr int BLOCKS = 10, WAITS = 100;
    Totals coarse, fine;
    unsigned period = 0;
    for (int block = 0; block < BLOCKS; ++block) {
        run_block(coarse, WAITS);
        auto raised = std::make_unique<RaisedTimerResolution>();
        period = raised->period_ms();
        run_block(fine, WAITS);
    }
    std::printf("%d waits of 1 to 10 ms each way, SystemClock::wait_until:\n", BLOCKS * WAITS);
    print("default timer", coarse);
    char name[64];
    std::snprintf(name, sizeof name, "timer raised to %u ms (playback)", period);
    print(name, fine);
    return 0;
}
