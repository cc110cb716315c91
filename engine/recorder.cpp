#include "engine/recorder.h"

#include <cmath>
#include <new>
#include <utility>

namespace mirvane {

namespace {

// Held back while recording, and let go of when an append fails, so that the stop and its message
// find room.
constexpr std::size_t MEMORY_RESERVE = 4 << 20;

} // namespace

void Recorder::start(double start_time) {
    auto fresh = std::make_shared<ActionList>();
    auto reserve = std::make_unique_for_overwrite<char[]>(MEMORY_RESERVE);
    std::lock_guard lock(lock_);
    previous_ = std::exchange(actions_, std::move(fresh));
    reserve_ = std::move(reserve);
    memory_exhausted_ = false;
    memory_notice_given_ = false;
    start_time_ = start_time;
    last_event_time_ = start_time;
    recording_.store(true, std::memory_order_release);
}

void Recorder::cancel() {
    std::lock_guard lock(lock_);
    if (!recording_.load(std::memory_order_relaxed))
        return;
    recording_.store(false, std::memory_order_release);
    reserve_.reset();
    actions_ = std::move(previous_);
}

std::size_t Recorder::stop() {
    std::lock_guard lock(lock_);
    recording_.store(false, std::memory_order_release);
    reserve_.reset();
    previous_.reset();
    return actions_->size();
}

void Recorder::on_memory_exhausted(std::function<void()> notify) {
    std::lock_guard lock(lock_);
    notify_memory_exhausted_ = std::move(notify);
}

bool Recorder::memory_exhausted() const {
    std::lock_guard lock(lock_);
    return recording_.load(std::memory_order_relaxed) && memory_exhausted_;
}

void Recorder::notify_memory_exhausted() {
    if (memory_notice_given_ || !notify_memory_exhausted_)
        return;
    try {
        notify_memory_exhausted_();
        memory_notice_given_ = true;
    } catch (const std::exception&) {
        // Still no memory even for the notice: the next event tries again.
    }
}

std::size_t Recorder::count() const {
    std::lock_guard lock(lock_);
    return actions_->size();
}

std::shared_ptr<const ActionList> Recorder::snapshot() const {
    std::lock_guard lock(lock_);
    if (recording_.load(std::memory_order_relaxed))
        return std::make_shared<const ActionList>(*actions_);
    return actions_;
}

std::shared_ptr<const ActionList> Recorder::set_aside() const {
    std::lock_guard lock(lock_);
    return recording_.load(std::memory_order_relaxed) ? previous_ : actions_;
}

void Recorder::replace(ActionList actions) {
    auto loaded = std::make_shared<ActionList>(std::move(actions));
    std::lock_guard lock(lock_);
    actions_ = std::move(loaded);
}

void Recorder::log(Action record, double event_time) {
    std::lock_guard lock(lock_);
    if (!recording_.load(std::memory_order_relaxed))
        return;
    if (memory_exhausted_) {
        notify_memory_exhausted();
        return;
    }
    // The hook delivers one stream in the order the events happened, so times never go back and a
    // delay is taken as it comes: a negative one would say that the platform reordered events, and
    // must show rather than be hidden. The hook observes from just before the start: an event of
    // that moment belongs to the recording, with no wait, as long as nothing later came first.
    const bool before_start = event_time < start_time_ && last_event_time_ == start_time_;
    double delay = 0.0;
    if (!before_start) {
        delay = event_time - last_event_time_;
        last_event_time_ = event_time;
    }
    // Event times come in whole milliseconds or finer; rounding to the microsecond keeps the
    // difference of two large clock readings from showing float noise in saved scripts.
    record.set_delay(std::round(delay * 1e6) / 1e6);
    try {
        actions_->push_back(std::move(record)); // a failed push leaves the list as it was
    } catch (const std::bad_alloc&) {
        memory_exhausted_ = true;
        reserve_.reset();
        notify_memory_exhausted();
    }
}

void Recorder::on_move(std::int32_t x, std::int32_t y, double time) {
    log(Action::mouse_move(0.0, x, y), time);
}

void Recorder::on_click(std::int32_t x, std::int32_t y, ButtonName button, bool pressed, double time) {
    log(Action::mouse_button(pressed, 0.0, x, y, button), time);
}

void Recorder::on_scroll(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double time) {
    log(Action::mouse_scroll(0.0, x, y, dx, dy), time);
}

void Recorder::on_key_press(const Key& key, double time) {
    if (is_hotkey(key))
        return;
    log(Action::key(true, 0.0, key), time);
}

void Recorder::on_key_release(const Key& key, double time) {
    if (is_hotkey(key))
        return;
    log(Action::key(false, 0.0, key), time);
}

PointerCallbacks Recorder::pointer_callbacks() {
    return PointerCallbacks{
        [this](std::int32_t x, std::int32_t y, double t) { on_move(x, y, t); },
        [this](std::int32_t x, std::int32_t y, ButtonName b, bool pressed, double t) { on_click(x, y, b, pressed, t); },
        [this](std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double t) {
            on_scroll(x, y, dx, dy, t);
        },
    };
}

KeyboardCallbacks Recorder::keyboard_callbacks() {
    return KeyboardCallbacks{
        [this](const Key& k, double t) { on_key_press(k, t); },
        [this](const Key& k, double t) { on_key_release(k, t); },
    };
}

} // namespace mirvane
