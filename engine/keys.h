// Keys as the input hooks report them, their text form in recordings, and parse_key.
//
// A key is either a special key, one of the named keys below, or a character key that carries the
// character it types (or no character, as a dead key). The special-key names are the same on every
// platform, so that a script recorded on one system replays on another.
#pragma once

#include "engine/value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvane {

// One row per group of keys.
// clang-format off
enum class SpecialKey : std::uint16_t {
    Alt, AltL, AltR, AltGr, Backspace, CapsLock, Cmd, CmdL, CmdR, Ctrl, CtrlL, CtrlR, Delete, Down, End, Enter, Esc,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Home, Left, PageDown, PageUp, Right, Shift, ShiftL, ShiftR, Space, Tab, Up,
    MediaPlayPause, MediaVolumeMute, MediaVolumeDown, MediaVolumeUp, MediaPrevious, MediaNext,
    Insert, Menu, NumLock, Pause, PrintScreen, ScrollLock,
    KpEnter, KpBegin,
    Count // not a key: the number of special keys
};
// clang-format on

// The lower-case name of a special key, without a dot ("f8", "page_up", "ctrl_l").
std::string_view special_key_name(SpecialKey key);

// The special key with exactly this name (case-sensitive), if any.
std::optional<SpecialKey> special_key_from_name(std::string_view name);

struct Key {
    enum class Kind : std::uint8_t { Special, Character };
    Kind kind = Kind::Character;
    SpecialKey special = SpecialKey::Count; // when kind is Special
    char32_t character = 0;                 // when kind is Character; 0 when the key has no character

    static Key of(SpecialKey k) { return Key{Kind::Special, k, 0}; }
    static Key of_char(char32_t c) { return Key{Kind::Character, SpecialKey::Count, c}; }
    bool is(SpecialKey k) const { return kind == Kind::Special && special == k; }
    bool operator==(const Key&) const = default;
};

inline constexpr SpecialKey HOTKEY_RECORD_TOGGLE = SpecialKey::F8;
inline constexpr SpecialKey HOTKEY_PLAY = SpecialKey::F12;
inline constexpr SpecialKey HOTKEY_STOP_PLAYBACK = SpecialKey::F10;

// F8, F12 or F10: never part of a recording.
bool is_hotkey(const Key& key);

// The recorded text form: the character's text, null for a character key without one, or
// "Key." followed by the special key's name.
Value key_text(const Key& key);

// The key a recorded "key" member stands for, or nothing (null, empty text, two or more
// characters, "Key." with an unknown name, any non-text value). One code point is one character.
std::optional<Key> parse_key(const Value& key_str);

// Appends the UTF-8 (generalized for lone surrogates) form of one code point.
void append_utf8(std::string& out, char32_t cp);

// The one code point that `text` encodes, if it encodes exactly one.
std::optional<char32_t> single_code_point(std::string_view text);

} // namespace mirvane
