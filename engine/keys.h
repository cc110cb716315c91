// Keys as the input hooks report them, their text form in recordings, and parse_key.
//
// A key is a special key (a row of engine/key_table.h), a character key that carries the character
// it types, or a key named by its X keysym that types no text and has no row of its own (Linefeed,
// XF86AudioMedia...). A character key without a character is a key with no symbol at all, recorded
// as null. The names are the same on every platform, so that a script recorded on one system
// replays on another.
#pragma once

#include "engine/key_table.h"
#include "engine/value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvane {

enum class SpecialKey : std::uint16_t {
#define MIRVANE_KEY_ID(id, ...) id,
    MIRVANE_NAMED_KEYS(MIRVANE_KEY_ID) MIRVANE_DEAD_KEYS(MIRVANE_KEY_ID)
#undef MIRVANE_KEY_ID
        Count // not a key: the number of special keys
};

// The name of a special key, without "Key." ("f8", "page_up", "dead_acute", "XF86Back").
std::string_view special_key_name(SpecialKey key);

// The special key with exactly this name (case-sensitive), if any.
std::optional<SpecialKey> special_key_from_name(std::string_view name);

// Whether the key is a dead key: it types nothing itself but changes the next character.
bool is_dead_key(SpecialKey key);

// A character that a key types as text: not a control character (C0, DEL or C1).
inline bool is_printable_character(char32_t c) {
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

struct Key {
    enum class Kind : std::uint8_t { Special, Character, Symbol };
    Kind kind = Kind::Character;
    SpecialKey special = SpecialKey::Count; // when kind is Special
    char32_t character = 0;                 // when kind is Character; 0 when the key has no symbol
    std::uint32_t keysym = 0;               // when kind is Symbol: an X keysym that types no text

    static Key of(SpecialKey k) { return Key{Kind::Special, k, 0, 0}; }
    static Key of_char(char32_t c) { return Key{Kind::Character, SpecialKey::Count, c, 0}; }
    static Key of_symbol(std::uint32_t keysym) { return Key{Kind::Symbol, SpecialKey::Count, 0, keysym}; }
    bool is(SpecialKey k) const { return kind == Kind::Special && special == k; }
    bool operator==(const Key&) const = default;
};

inline constexpr SpecialKey HOTKEY_RECORD_TOGGLE = SpecialKey::F8;
inline constexpr SpecialKey HOTKEY_PLAY = SpecialKey::F12;
inline constexpr SpecialKey HOTKEY_STOP_PLAYBACK = SpecialKey::F10;

// F8, F12 or F10: never part of a recording.
bool is_hotkey(const Key& key);

// Whether an X keysym acts on the display server or the session rather than on an application:
// ending the server (Terminate_Server), switching to a virtual terminal (XF86Switch_VT_1...12),
// breaking or logging grabs, changing the video mode. A key gives such a keysym by name or, far
// more often, through the modifiers held with it (Ctrl+Alt+F1): the synthesizers decide on what
// a press would give at the moment it is made, and refuse it (RefusedKeyError).
bool acts_on_server(std::uint32_t keysym);

// The recorded text form: the character's text, null for a key without a symbol, or "Key."
// followed by the special key's name or the keysym's name (engine/keysym_names.h).
Value key_text(const Key& key);

// The key a recorded "key" member stands for, or nothing (null, empty text, two or more
// characters, "Key." with a name that is neither a special key's nor the keysym name of a key
// without a row that types no text, any non-text value). One code point is one character.
std::optional<Key> parse_key(const Value& key_str);

} // namespace mirvane
