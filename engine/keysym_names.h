// The names of X keysyms, as libxkbcommon spells them ("Linefeed", "XF86AudioMedia",
// "dead_belowdot"): the names of keys that type no text and have no row in engine/key_table.h.
//
// A keysym is a number of the X protocol, used here as a platform-neutral key identity. A build
// without libxkbcommon (Windows) knows no keysym names: such a key is then unknown in a loaded
// script and plays nothing. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// The keysym's name; "0x" and eight hex digits for a keysym without one (or without a name table).
std::string keysym_name(std::uint32_t keysym);

// The keysym with this name (case-sensitive; also "0x..." and "U..." forms), if the name table
// has it.
std::optional<std::uint32_t> keysym_from_name(std::string_view name);

// Whether the keysym types a printable character (engine/keys.h is_printable_character).
bool keysym_types_text(std::uint32_t keysym);

} // namespace mirvane
