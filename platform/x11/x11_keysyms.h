// The keysyms that type the keys of a script, for the synthesizers that type by keysym.
#pragma once

#include "engine/keys.h"

#include <string>

namespace mirvane {

// The keysym that types `key`, or NoSymbol (0).
unsigned long keysym_of(const Key& key);

// The key as a script writes it, for messages.
std::string key_name(const Key& key);

// Typed as a character is: with the modifiers that the layout in force needs for it now. A dead
// key changes the next character as the key that gives its symbol with those modifiers does.
bool typed_like_a_character(const Key& key);

} // namespace mirvane
