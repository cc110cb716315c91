// What the player does for one record: how long it waits first and which event it synthesizes.
//
// Records come from the recorder or from a script file that nothing checks, so every member may be
// missing or of any kind. Reading a record never fails: what cannot be performed reads as nothing.
#pragma once

#include "engine/action.h"
#include "engine/keys.h"

#include <cstdint>

namespace mirvane {

struct PlaybackStep {
    enum class Kind : std::uint8_t { Nothing, Move, Button, Scroll, Key };
    Kind kind = Kind::Nothing;
    bool down = false;      // Button, Key: pressed (true) or released
    std::int32_t x = 0;     // Move: position; Scroll: dx
    std::int32_t y = 0;     // Move: position; Scroll: dy
    PointerButton button{}; // Button
    Key key{};              // Key: a special key or a character key with its character (never 0)
};

// Seconds to wait before the record: its "delay" when that is a finite number of 0 or more,
// otherwise 0.
double record_delay(const Action& record);

// The event of the record, by its "type". Coordinates and amounts that are not whole numbers are
// rounded to the nearest and held to the 32-bit range; when one is not a number at all, or the
// button or key gives nothing, or the type is not one of the six, the step is Nothing.
PlaybackStep record_step(const Action& record);

} // namespace mirvane
