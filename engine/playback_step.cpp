#include "engine/playback_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace mirvane {
namespace {

constexpr std::int32_t INT32_LOW = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT32_HIGH = std::numeric_limits<std::int32_t>::max();

// A number member as a whole 32-bit number: rounded to the nearest, held to the range.
std::optional<std::int32_t> whole_number(const Value* value) {
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    if (value->is_integer()) {
        std::int64_t i = value->as_integer();
        return static_cast<std::int32_t>(i < INT32_LOW ? INT32_LOW : i > INT32_HIGH ? INT32_HIGH : i);
    }
    if (value->is_big_integer())
        return value->as_big_integer().digits.starts_with('-') ? INT32_LOW : INT32_HIGH;
    double d = value->as_double();
    if (std::isnan(d))
        return std::nullopt;
    d = std::round(d);
    if (d <= INT32_LOW)
        return INT32_LOW;
    if (d >= INT32_HIGH)
        return INT32_HIGH;
    return static_cast<std::int32_t>(d);
}

PlaybackStep move(std::int32_t x, std::int32_t y) {
    return PlaybackStep{PlaybackStep::Kind::Move, false, x, y, {}, {}};
}
PlaybackStep scroll(std::int32_t dx, std::int32_t dy) {
    return PlaybackStep{PlaybackStep::Kind::Scroll, false, dx, dy, {}, {}};
}
PlaybackStep button(PointerButton b, bool down) {
    return PlaybackStep{PlaybackStep::Kind::Button, down, 0, 0, b, {}};
}
PlaybackStep key(const Key& k, bool down) {
    if (k.kind == Key::Kind::Character && k.character == 0)
        return {};
    return PlaybackStep{PlaybackStep::Kind::Key, down, 0, 0, {}, k};
}

bool is_down(ActionType type) {
    return type == ActionType::MousePress || type == ActionType::KeyPress;
}

PlaybackStep compact_step(const Action& record) {
    const CompactRecord& c = record.compact();
    switch (c.type) {
    case ActionType::MouseMove:
        return move(c.x, c.y);
    case ActionType::MousePress:
    case ActionType::MouseRelease:
        if (auto known = record.compact_button().known)
            return button(*known, is_down(c.type));
        return {};
    case ActionType::MouseScroll:
        return scroll(c.dx, c.dy);
    case ActionType::KeyPress:
    case ActionType::KeyRelease:
        return key(record.compact_key(), is_down(c.type));
    }
    return {};
}

PlaybackStep generic_step(const Object& members) {
    const Value* type_name = find_member(members, "type");
    if (type_name == nullptr || !type_name->is_string())
        return {};
    auto type = action_type_from_name(type_name->as_string());
    if (!type)
        return {};
    switch (*type) {
    case ActionType::MouseMove: {
        auto x = whole_number(find_member(members, "x"));
        auto y = whole_number(find_member(members, "y"));
        if (x && y)
            return move(*x, *y);
        return {};
    }
    case ActionType::MousePress:
    case ActionType::MouseRelease: {
        const Value* name = find_member(members, "button");
        if (auto known = name ? lookup_button(*name) : std::nullopt)
            return button(*known, is_down(*type));
        return {};
    }
    case ActionType::MouseScroll: {
        auto dx = whole_number(find_member(members, "dx"));
        auto dy = whole_number(find_member(members, "dy"));
        if (dx && dy)
            return scroll(*dx, *dy);
        return {};
    }
    case ActionType::KeyPress:
    case ActionType::KeyRelease: {
        const Value* text = find_member(members, "key");
        if (auto parsed = text ? parse_key(*text) : std::nullopt)
            return key(*parsed, is_down(*type));
        return {};
    }
    }
    return {};
}

// A generic record's "delay" as a number: 0 when it has none or it is not a number.
double generic_delay(const Object& members) {
    const Value* member = find_member(members, "delay");
    return member && member->is_number() ? member->number_or_nan() : 0.0;
}

double delay_member(const Action& record) {
    static constexpr std::string_view DELAY[] = {"delay"};
    return record.is_compact() ? record.compact().delay : generic_delay(record.generic_scalars(DELAY));
}

bool is_playable(double delay) {
    return std::isfinite(delay) && delay <= MAX_RECORD_DELAY;
}

} // namespace

bool has_playable_delay(const Action& record) {
    return is_playable(delay_member(record));
}

PlaybackStep record_step(const Action& record) {
    PlaybackStep step;
    double delay = 0.0;
    if (record.is_compact()) {
        delay = record.compact().delay;
        if (is_playable(delay))
            step = compact_step(record);
    } else {
        // Only what a step is made of is read: a member that the player has no use for (a huge
        // array of a hand-edited file) is passed over at once, on every pass.
        static constexpr std::string_view PLAYED[] = {"delay", "type", "x", "y", "dx", "dy", "button", "key"};
        Object members = record.generic_scalars(PLAYED);
        delay = generic_delay(members);
        if (is_playable(delay))
            step = generic_step(members);
    }
    step.delay = is_playable(delay) && delay >= 0.0 ? delay : 0.0;
    return step;
}

std::optional<MoveBounds> move_bounds(const ActionList& actions) {
    std::optional<MoveBounds> bounds;
    for (const Action& record : actions) {
        const PlaybackStep step = record_step(record);
        if (step.kind != PlaybackStep::Kind::Move)
            continue;
        if (!bounds) {
            bounds = MoveBounds{step.x, step.y, step.x, step.y};
            continue;
        }
        bounds->min_x = std::min(bounds->min_x, step.x);
        bounds->min_y = std::min(bounds->min_y, step.y);
        bounds->max_x = std::max(bounds->max_x, step.x);
        bounds->max_y = std::max(bounds->max_y, step.y);
    }
    return bounds;
}

} // namespace mirvane
