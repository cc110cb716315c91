// Which key a low-level keyboard event stands for, as the keyboard layout in force and the
// modifiers held give it. No Windows header here: a keyboard layout (HKL) is passed as void*.
#pragma once

#include "engine/keys.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace mirvane {

// A keyboard state as ToUnicodeEx reads it: per virtual key, bit 7 down, bit 0 toggled on.
using KeyboardState = std::array<std::uint8_t, 256>;

// The keyboard layout of the window that has the focus (of the calling thread when none has).
void* layout_in_force();

// The printable character that the key types with `state` in `layout`, without touching the
// layout's dead-key state. Ctrl and Alt do not make a control character: where they do, the key
// is asked again without them (Ctrl+A types a). Nothing for a dead key, a key that types no
// character, or one that types a control character (Enter, Tab, Esc).
std::optional<char32_t> character_of_key(std::uint16_t vk, std::uint16_t scan, const KeyboardState& state,
                                         void* layout);

// The dead key that the key is with `state` in `layout`, by the spacing character that the layout
// reports for it, without touching the layout's dead-key state; nothing for any other key.
std::optional<SpecialKey> dead_key_of(std::uint16_t vk, std::uint16_t scan, const KeyboardState& state, void* layout);

// What a key records as: its character if it types a printable one, else its dead key, else its
// special key, else a key without a symbol (null).
Key key_of(std::uint16_t vk, std::uint16_t scan, bool extended, const KeyboardState& state, void* layout);

// Decodes the events of one keyboard hook, in the order they arrive, keeping its own record of
// what is held: on Windows a hook's thread does not see the keyboard state change. Used by the
// hook's thread only.
class WinKeyDecoder {
public:
    // Takes what is held and which locks are on from the system, at the start of a hook.
    void reset();

    // One event: the hook structure's vkCode, scanCode and flags, and whether it went down (from
    // the message: a Unicode key-up may come without LLKHF_UP). Nothing when the event does not
    // stand for a key of its own: the Ctrl that a layout's AltGr sends with it, or the first half
    // of a character sent as a surrogate pair. A release records as its press did.
    std::optional<Key> decode(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, bool down);

    // The state that ToUnicodeEx needs for the keys held now.
    KeyboardState state() const;

private:
    std::bitset<256> down_;    // by virtual-key code, as the events said
    std::bitset<256> toggled_; // Caps Lock, Num Lock and Scroll Lock
    std::array<std::optional<Key>, 256> pressed_{};
    bool altgr_ctrl_down_ = false;
    char16_t high_surrogate_down_ = 0; // first halves of a surrogate pair, awaiting the second
    char16_t high_surrogate_up_ = 0;
};

} // namespace mirvane
