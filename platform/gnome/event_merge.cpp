#include "platform/gnome/event_merge.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <limits>

namespace mirvane {

bool is_pointer_motion(const input_event& event) {
    if (event.type == EV_REL)
        return event.code == REL_X || event.code == REL_Y;
    if (event.type == EV_ABS)
        return event.code == ABS_X || event.code == ABS_Y || event.code == ABS_MT_POSITION_X ||
               event.code == ABS_MT_POSITION_Y;
    return false;
}

EventMerge::EventMerge(double hold, bool with_positions) : hold_(hold), with_positions_(with_positions) {}

void EventMerge::add_input(const input_event& event, double time) {
    if (!is_pointer_motion(event)) {
        hold(Held{time, 0, event});
        return;
    }
    // A motion only marks a time for the positions; devices report theirs in order, several
    // devices nearly so.
    motions_.insert(std::upper_bound(motions_.begin(), motions_.end(), time), time);
    while (motions_.front() < motions_.back() - MOTION_MATCH)
        motions_.pop_front();
}

void EventMerge::add_position(std::int32_t x, std::int32_t y, double frame_time) {
    double time = frame_time;
    if (!first_position_seen_) {
        // Where the pointer was from the start: before anything held.
        first_position_seen_ = true;
        last_position_ = frame_time;
        hold(Held{-std::numeric_limits<double>::infinity(), 0, std::nullopt, x, y});
        return;
    }
    // The last motion at or before the frame, if recent enough.
    auto after = std::upper_bound(motions_.begin(), motions_.end(), frame_time);
    if (after != motions_.begin() && frame_time - *std::prev(after) < MOTION_MATCH)
        time = std::max(*std::prev(after), last_position_);
    last_position_ = time;
    hold(Held{time, 0, std::nullopt, x, y});
}

void EventMerge::hold(Held held) {
    held.sequence = next_sequence_++;
    held_.push(std::move(held));
}

std::optional<double> EventMerge::next_due() const {
    if (held_.empty() || (with_positions_ && !first_position_seen_))
        return std::nullopt;
    return held_.top().time + hold_;
}

std::vector<MergedEvent> EventMerge::take(double now, bool all) {
    std::vector<MergedEvent> out;
    while (!held_.empty()) {
        if (!all) {
            std::optional<double> due = next_due();
            if (!due || now < *due)
                break;
        }
        Held next = held_.top();
        held_.pop();
        // A position later than the hold keeps its place in what was handed on: after it, at the
        // time of the event before it, never as a step back.
        const double time = std::max(next.time, last_taken_);
        last_taken_ = time;
        if (next.input) {
            out.push_back(MergedEvent{time, next.input, x_, y_});
            continue;
        }
        const bool moved = knows_position_ && (next.x != x_ || next.y != y_);
        knows_position_ = true;
        x_ = next.x;
        y_ = next.y;
        if (moved)
            out.push_back(MergedEvent{time, std::nullopt, x_, y_});
    }
    return out;
}

} // namespace mirvane
