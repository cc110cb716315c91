// Special keys and X keysyms, both ways. No X11 header here: a keysym is an unsigned long.
#pragma once

#include "engine/keys.h"

#include <optional>

namespace mirvane {

// The keysym that a special key is synthesized with.
unsigned long special_key_keysym(SpecialKey key);

// The special key a keysym is recorded as, if it is one (Shift_L records as "shift").
std::optional<SpecialKey> special_key_from_keysym(unsigned long keysym);

} // namespace mirvane
