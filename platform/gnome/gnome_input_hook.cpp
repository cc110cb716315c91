// The global input hooks of a GNOME Wayland session: keys, buttons and wheel steps from the evdev
// devices, the pointer's position from GNOME's screen cast (recording only), merged into one stream
// in the order the events happened.
#include "platform/gnome/evdev_devices.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/gnome/mutter_cursor_stream.h"
#include "platform/gnome/xkb_key_decoder.h"

#include "engine/clock.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <vector>

namespace mirvane {
namespace {

// The pointer's positions come from the screen cast a little after the events that moved it (tens
// of milliseconds, a few hundred at worst): a recording holds every event this long before
// delivering it, so that a position can take its place among them by its time.
constexpr double ORDERING_DELAY = 0.5;
// The screen cast stamps a position with the time of its frame, a little after the mouse moved. A
// position is given the time of the last mouse motion before its frame, unless that is older than
// this (the pointer was moved another way, by a tablet or a remote desktop).
constexpr double MOTION_MATCH = 0.1;
// How long a recording's start waits for the screen cast's first position.
constexpr std::chrono::seconds FIRST_POSITION_WAIT{2};

std::optional<PointerButton> named_button(unsigned code) {
    switch (code) {
    case BTN_LEFT:
        return PointerButton::Left;
    case BTN_RIGHT:
        return PointerButton::Right;
    case BTN_MIDDLE:
        return PointerButton::Middle;
    case BTN_SIDE:
        return PointerButton::X1;
    case BTN_EXTRA:
        return PointerButton::X2;
    default:
        return std::nullopt;
    }
}

double event_time(const input_event& event) {
    return static_cast<double>(event.input_event_sec) + static_cast<double>(event.input_event_usec) * 1e-6;
}

// An event waiting for its turn: an evdev event, or a position of the pointer.
struct Pending {
    double time;
    std::uint64_t sequence; // arrival order, for events of the same time
    std::optional<input_event> input;
    std::int32_t x = 0, y = 0;
    bool operator>(const Pending& other) const {
        return time != other.time ? time > other.time : sequence > other.sequence;
    }
};

class GnomeInputHook final : public InputHook {
public:
    GnomeInputHook(std::string x_display, PointerCallbacks pointer, KeyboardCallbacks keyboard)
        : x_display_(std::move(x_display)), pointer_(std::move(pointer)), keyboard_(std::move(keyboard)),
          devices_(input_devices_folder(), [this](const input_event& e) {
              add(Pending{event_time(e), 0, e});
          }) {
        if (observes_pointer())
            cursor_ = std::make_unique<MutterCursorStream>([this](std::int32_t x, std::int32_t y, double time) {
                add(Pending{time, 0, std::nullopt, x, y});
            });
    }
    ~GnomeInputHook() override { stop(); }

    void start() override {
        decoder_.attach(x_display_);
        std::tie(x_, y_) = decoder_.pointer_position();
        position_known_ = false;
        stopping_ = false; // before any source runs
        positions_ = 0;
        motions_.clear();
        last_position_ = 0.0;
        devices_.start();
        if (cursor_) {
            try {
                cursor_->start();
            } catch (...) {
                devices_.stop();
                throw;
            }
            // The stream tells the pointer's position as it starts: a click right after the start
            // is then recorded where the pointer is, not where Xwayland last saw it.
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, FIRST_POSITION_WAIT, [this] { return positions_ > 0; });
        }
        delivery_ = std::thread([this] { deliver(); });
    }

    void stop() override {
        if (!delivery_.joinable())
            return;
        // The sources first, then whatever they handed in is delivered, in order, before the
        // delivery thread ends.
        devices_.stop();
        if (cursor_)
            cursor_->stop();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        delivery_.join();
    }

private:
    bool observes_pointer() const { return pointer_.on_move || pointer_.on_click || pointer_.on_scroll; }
    double delay() const { return cursor_ ? ORDERING_DELAY : 0.0; }

    void add(Pending pending) {
        {
            std::lock_guard lock(mutex_);
            if (pending.input && pending.input->type == EV_REL &&
                (pending.input->code == REL_X || pending.input->code == REL_Y)) {
                motions_.push_back(pending.time);
                while (motions_.front() < pending.time - MOTION_MATCH)
                    motions_.pop_front();
            }
            if (!pending.input) {
                ++positions_;
                // The last motion at or before the frame, if recent enough.
                auto after = std::upper_bound(motions_.begin(), motions_.end(), pending.time);
                if (after != motions_.begin() && pending.time - *std::prev(after) < MOTION_MATCH)
                    pending.time = std::max(*std::prev(after), last_position_);
                last_position_ = pending.time;
            }
            pending.sequence = next_sequence_++;
            queue_.push(std::move(pending));
        }
        wake_.notify_all();
    }

    // The delivery thread: each event once it is `delay()` old (all of them when stopping).
    void deliver() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                if (stopping_)
                    return;
                wake_.wait(lock);
                continue;
            }
            const double due = queue_.top().time + delay();
            if (!stopping_ && monotonic_now() < due) {
                wake_.wait_for(lock, std::chrono::duration<double>(due - monotonic_now()));
                continue;
            }
            Pending next = queue_.top();
            queue_.pop();
            lock.unlock();
            handle(next);
            lock.lock();
        }
    }

    void handle(const Pending& pending) {
        if (!pending.input) {
            // The stream's first position is where the pointer was when the recording started: no
            // move of its own, as on X11.
            const bool moved = position_known_ && (pending.x != x_ || pending.y != y_);
            position_known_ = true;
            x_ = pending.x;
            y_ = pending.y;
            if (moved && pointer_.on_move)
                pointer_.on_move(x_, y_, pending.time);
            return;
        }
        const input_event& e = *pending.input;
        if (e.type == EV_REL && (e.code == REL_WHEEL || e.code == REL_HWHEEL) && pointer_.on_scroll) {
            // One call per wheel step: dy = 1 up, dx = 1 right, as evdev counts them too.
            const std::int32_t step = e.value > 0 ? 1 : -1;
            for (std::int32_t i = 0; i < std::abs(e.value); ++i) {
                if (e.code == REL_WHEEL)
                    pointer_.on_scroll(x_, y_, 0, step, pending.time);
                else
                    pointer_.on_scroll(x_, y_, step, 0, pending.time);
            }
            return;
        }
        if (e.type != EV_KEY)
            return;
        if (e.code >= BTN_MISC && e.code < KEY_OK) {
            if (pointer_.on_click && e.value != 2) {
                auto named = named_button(e.code);
                pointer_.on_click(x_, y_, named ? ButtonName::of(*named) : ButtonName::other(e.code), e.value != 0,
                                  pending.time);
            }
            return;
        }
        // A key held down repeats as presses, as the X server's autorepeat does.
        if (e.value != 0) {
            Key key = decoder_.press(e.code);
            if (keyboard_.on_key_press)
                keyboard_.on_key_press(key, pending.time);
        } else {
            Key key = decoder_.release(e.code);
            if (keyboard_.on_key_release)
                keyboard_.on_key_release(key, pending.time);
        }
    }

    const std::string x_display_;
    PointerCallbacks pointer_;
    KeyboardCallbacks keyboard_;
    XkbKeyDecoder decoder_;       // used by start(), then by the delivery thread alone
    std::int32_t x_ = 0, y_ = 0;  // the pointer's position as of the last event delivered
    bool position_known_ = false; // the stream has told it at least once
    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue_; // guarded by mutex_
    std::uint64_t next_sequence_ = 0;                                          // guarded by mutex_
    std::uint64_t positions_ = 0;                                              // guarded by mutex_
    std::deque<double> motions_; // guarded by mutex_: the times of the recent mouse motions, in order
    double last_position_ = 0.0; // guarded by mutex_: the time given to the newest position
    bool stopping_ = false;      // guarded by mutex_
    EvdevDevices devices_;
    std::unique_ptr<MutterCursorStream> cursor_;
    std::thread delivery_;
};

} // namespace

std::unique_ptr<InputHook> make_gnome_input_hook(const std::string& x_display, PointerCallbacks pointer,
                                                 KeyboardCallbacks keyboard) {
    return std::make_unique<GnomeInputHook>(x_display, std::move(pointer), std::move(keyboard));
}

} // namespace mirvane
