// Special keys and Windows virtual-key codes, both ways. No Windows header here: a virtual-key code
// is a 16-bit number.
#pragma once

#include "engine/keys.h"

#include <cstdint>
#include <optional>

namespace mirvane {

struct VirtualKey {
    std::uint16_t code = 0;
    // Sent with KEYEVENTF_EXTENDEDKEY: the key of the navigation block, the right-hand modifier or
    // the keypad's Enter, as opposed to its twin on the main block or the keypad.
    bool extended = false;
};

// The virtual key that a special key is synthesized with; every special key has one.
VirtualKey special_key_vk(SpecialKey key);

// The special key that a key event with this virtual-key code (and extended flag) records as, if
// it is one. The extended flag tells the keypad's Enter from the main one; for other codes it
// decides nothing.
std::optional<SpecialKey> special_key_from_vk(std::uint16_t code, bool extended);

} // namespace mirvane
