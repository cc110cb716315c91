// The numbers that the operating systems give the special keys, from engine/key_table.h: X keysyms
// and Windows virtual keys, both ways, and the spacing characters by which Windows shows a dead
// key. Plain numbers: no platform header here.
#pragma once

#include "engine/keys.h"

#include <array>
#include <cstdint>
#include <optional>

namespace mirvane {

// The keysym that a special key is synthesized with; every special key has one.
std::uint32_t special_key_keysym(SpecialKey key);

// The special key a keysym is recorded as, if it is one (Shift_L records as "shift", KP_Home as
// "home").
std::optional<SpecialKey> special_key_from_keysym(std::uint32_t keysym);

struct VirtualKey {
    std::uint16_t code = 0; // 0: none (a dead key, found on the layout in force instead)
    // Sent with KEYEVENTF_EXTENDEDKEY: the key of the navigation block, the right-hand modifier or
    // the keypad's Enter, as opposed to its twin on the main block or the keypad.
    bool extended = false;
};

// The virtual key that a special key is synthesized with; every key but the dead keys has one.
VirtualKey special_key_vk(SpecialKey key);

// The special key that a key event with this virtual-key code (and extended flag) records as, if
// it is one. The extended flag tells the keypad's Enter from the main one; for other codes it
// decides nothing.
std::optional<SpecialKey> special_key_from_vk(std::uint16_t code, bool extended);

// The characters (0 where there is none) that Windows layouts report for a dead key.
std::array<char32_t, 2> dead_key_spacing_characters(SpecialKey key);

// The dead key that Windows reports with this spacing character, if any.
std::optional<SpecialKey> dead_key_from_spacing_character(char32_t c);

} // namespace mirvane
