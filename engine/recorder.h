// The recording list and its logging step, fed by the global hooks' callbacks.
#pragma once

#include "engine/action_list.h"
#include "engine/input_hooks.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace mirvane {

// Owns the list of records, whether it is recording, and the time of the last record. One lock
// guards the three together, so a hook event either lands in the list that start() made, before
// stop() or cancel(), or nowhere.
//
// A recording starts on the thread that starts its hook (the controller's hook worker), just
// before the hook, so that nothing the hook delivers once started is missed; it ends on the UI
// thread, or on either when its start is called off or fails.
class Recorder {
public:
    // Any thread. Sets the previous list aside for a new empty one, notes `start_time` (monotonic
    // seconds) and starts logging, all in one step. Throws std::bad_alloc, the previous list
    // unchanged, when there is no memory for the new one.
    void start(double start_time);
    // Any thread. Stops logging and gives back the list that start() set aside: a start called
    // off or failed leaves the previous recording (or loaded script) as it was. Does nothing while
    // not recording.
    void cancel();
    // UI thread. Stops logging: an event that takes the lock after this logs nothing. Returns the
    // number of records, counted in the same step; the previous list is let go. Idempotent.
    std::size_t stop();
    // Any thread, without waiting on the lock.
    bool recording() const { return recording_.load(std::memory_order_acquire); }
    // Any thread.
    std::size_t count() const;
    // Any thread: the list as it is now, for saving or playing. Cheap while not recording (the
    // list is shared, and nothing changes a list once its recording has stopped); a copy while
    // recording.
    std::shared_ptr<const ActionList> snapshot() const;
    // Any thread: while recording, the list that start() set aside (what a cancel() gives back);
    // otherwise the list, as snapshot() does.
    std::shared_ptr<const ActionList> set_aside() const;
    // UI thread, while not recording: the list becomes `actions` (a loaded script).
    void replace(ActionList actions);
    // UI thread, while not recording. `notify` runs once, on the hook's thread, when memory runs
    // out during a recording: the records logged until then are kept and nothing more is logged
    // until the next start(). Memory held back for that moment has just been let go; `notify` must
    // still need little (posting the stop to the UI thread).
    void on_memory_exhausted(std::function<void()> notify);
    // Any thread: whether the recording under way has run out of memory.
    bool memory_exhausted() const;

    // Hook callbacks, on the recording hook's thread. Each builds its record and logs it.
    void on_move(std::int32_t x, std::int32_t y, double time);
    void on_click(std::int32_t x, std::int32_t y, ButtonName button, bool pressed, double time);
    void on_scroll(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double time);
    void on_key_press(const Key& key, double time); // F8, F12 and F10 are left out
    void on_key_release(const Key& key, double time);

    // Callbacks for the recording hook, calling the above; the recorder outlives the hook.
    PointerCallbacks pointer_callbacks();
    KeyboardCallbacks keyboard_callbacks();

private:
    // Calls the out-of-memory notice, under the lock; one that fails is tried again at the next event.
    void notify_memory_exhausted();
    // If recording: sets the record's delay to the time since the previous record (since the
    // start for the first) and appends it, all under the lock. Records stay in arrival order.
    void log(Action record, double event_time);

    mutable std::mutex lock_;
    // Guarded by lock_. A list that a snapshot shares is never appended to: start() makes a new one.
    std::shared_ptr<ActionList> actions_ = std::make_shared<ActionList>();
    std::shared_ptr<ActionList> previous_;          // guarded by lock_: what start() replaced, while recording
    std::atomic<bool> recording_{false};            // written under lock_
    bool memory_exhausted_ = false;                 // guarded by lock_
    bool memory_notice_given_ = false;              // guarded by lock_
    std::unique_ptr<char[]> reserve_;               // guarded by lock_: let go of when memory runs out
    std::function<void()> notify_memory_exhausted_; // guarded by lock_
    double start_time_ = 0.0;                       // guarded by lock_
    double last_event_time_ = 0.0;                  // guarded by lock_
};

} // namespace mirvane
