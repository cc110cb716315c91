#include "engine/exit_path.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace mirvane {
namespace {

// Written on the main thread before any thread can take the way out, then only read.
std::vector<std::function<void()>>& exit_steps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void add_exit_step(std::function<void()> step) {
    exit_steps().push_back(std::move(step));
}

void exit_at_once(int status) {
    static std::atomic<bool> ending{false};
    if (!ending.exchange(true)) {
        for (const auto& step : exit_steps()) {
            try {
                step();
            } catch (...) {
                // The way out goes on: the process ends whatever a step met.
            }
        }
        std::fflush(stdout);
        std::_Exit(status);
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace mirvane
