// What the player does for one record: how long it waits first and which event it synthesizes.
//
// Records come from the recorder or from a script file that nothing checks, so every member may be
// missing or of any kind. Reading a record never fails: what cannot be performed reads as nothing.
#pragma once

#include "engine/action.h"
#include "engine/action_list.h"
#include "engine/keys.h"

#include <cstdint>
#include <optional>

namespace mirvane {

struct PlaybackStep {
    enum class Kind : std::uint8_t { Nothing, Move, Button, Scroll, Key };
    Kind kind = Kind::Nothing;
    bool down = false;      // Button, Key: pressed (true) or released
    std::int32_t x = 0;     // Move: position; Scroll: dx
    std::int32_t y = 0;     // Move: position; Scroll: dy
    PointerButton button{}; // Button
    Key key{};              // Key: a special key or a character key with its character (never 0)
    double delay = 0.0;     // seconds to wait before the event
};

// The longest delay that a record may ask for, in seconds: one day. A recording's delays are the
// times between two events, and no one leaves a recording running idle for a day to replay that
// wait; a longer one (1e308, Infinity read from 1e400) is a hand-edited or damaged file, and waiting
// it out would hang the run until F10.
inline constexpr double MAX_RECORD_DELAY = 24 * 60 * 60;

// Whether the record can be played as far as its "delay" goes: unless its "delay" is a number that
// is NaN, infinite or beyond MAX_RECORD_DELAY. Such a record is skipped whole: no wait and no event,
// and it still counts as played, like every record that gives Nothing. A delay that is missing or
// not a number at all (a text, an array) waits nothing, as does a negative one.
bool has_playable_delay(const Action& record);

// The event of the record, by its "type", with the seconds to wait before it (`delay`: its "delay"
// when has_playable_delay and that is 0 or more, otherwise 0): the record is read once for both.
// Coordinates and amounts that are not whole numbers are rounded to the nearest and held to the
// 32-bit range; when one is not a number at all, or the button or key gives nothing, or the type is
// not one of the six, or the delay is not playable, the step is Nothing.
PlaybackStep record_step(const Action& record);

// The smallest and largest positions that the records move the pointer to, as they are played;
// nothing when no record moves it.
struct MoveBounds {
    std::int32_t min_x, min_y, max_x, max_y;
};
std::optional<MoveBounds> move_bounds(const ActionList& actions);

} // namespace mirvane
