// Which hotkeys are down: a held key's autorepeat reaches the hotkey hook as repeated presses, and
// a hotkey acts once, on its key going down.
#pragma once

#include "engine/keys.h"

#include <mutex>
#include <vector>

namespace mirvane {

class HotkeyFilter {
public:
    // Hotkey hook's thread (any thread; calls are serialized). True when `key` is a hotkey going
    // down; false for every other key, and for a press of a hotkey that is already down.
    bool press(const Key& key);
    // Hotkey hook's thread: the hotkey is up again, and its next press acts.
    void release(const Key& key);

private:
    std::mutex mutex_;
    std::vector<SpecialKey> down_; // guarded by mutex_
};

} // namespace mirvane
