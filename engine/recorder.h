// The recording list and its logging step, fed by the global hooks' callbacks.
#pragma once

#include "engine/action.h"
#include "engine/input_hooks.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>

namespace mirvane {

class Recorder {
public:
    // `is_recording` is the controller's flag; the logging step reads it under actions_lock.
    explicit Recorder(const std::atomic<bool>& is_recording) : is_recording_(is_recording) {}

    std::mutex actions_lock;
    ActionList recorded_actions;           // guarded by actions_lock
    std::optional<double> last_event_time; // guarded by actions_lock

    // UI thread, with is_recording just set: drops the previous list and notes the start time.
    void begin(double start_time);
    // Number of records, counted under actions_lock.
    std::size_t count();

    // Hook callbacks, on the hooks' threads. Each builds its record and runs _log_action.
    void on_move(std::int32_t x, std::int32_t y, double time);
    void on_click(std::int32_t x, std::int32_t y, ButtonName button, bool pressed, double time);
    void on_scroll(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double time);
    void on_key_press(const Key& key, double time); // F8, F12 and F10 are left out
    void on_key_release(const Key& key, double time);

    PointerCallbacks pointer_callbacks();
    KeyboardCallbacks keyboard_callbacks();

    // With actions_lock held: if recording, sets the record's delay to the time since the
    // previous record (since the start for the first; never negative) and appends it.
    void _log_action(Action record, double event_time);

private:
    const std::atomic<bool>& is_recording_;
};

} // namespace mirvane
