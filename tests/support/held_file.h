// A script file job held by the test: it reports half done, then waits until the test lets it
// finish or the job is called off. A held save ends when called off too, unlike a real one, so
// that a controller torn down during it does not wait for ever.
#pragma once

#include "engine/action.h"
#include "engine/action_list.h"
#include "scripts/script_file.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mirvane::test {

struct HeldFile {
    std::atomic<bool> finish{false};

    // Whether the job was let finish (true) or called off.
    bool hold(const FileProgress& progress) {
        progress.on_progress(0.5);
        while (!progress.cancel->load()) {
            if (finish)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    ActionList load(const std::string&, const FileProgress& progress) {
        if (!hold(progress))
            throw LoadCancelled();
        return {Action::mouse_move(0.1, 5, 6), Action::mouse_move(0.2, 7, 8)};
    }
    void save(const std::string&, const ActionList&, const FileProgress& progress) { hold(progress); }
};

} // namespace mirvane::test
