#include "engine/keys.h"

#include "engine/key_codes.h"
#include "engine/keysym_names.h"
#include "engine/utf8.h"

#include <array>

namespace mirvane {
namespace {

constexpr std::size_t COUNT = static_cast<std::size_t>(SpecialKey::Count);

// clang-format off
constexpr std::array<std::string_view, COUNT> NAMES{
#define MIRVANE_KEY_NAME(id, name, ...) name,
    MIRVANE_NAMED_KEYS(MIRVANE_KEY_NAME) MIRVANE_DEAD_KEYS(MIRVANE_KEY_NAME)
#undef MIRVANE_KEY_NAME
};
// clang-format on

constexpr SpecialKey FIRST_DEAD_KEY = [] {
#define MIRVANE_KEY_ONE(...) +1
    return static_cast<SpecialKey>(0 MIRVANE_NAMED_KEYS(MIRVANE_KEY_ONE));
#undef MIRVANE_KEY_ONE
}();

constexpr std::string_view KEY_PREFIX = "Key.";

// Keysyms that stand for no key.
constexpr std::uint32_t NO_SYMBOL = 0, VOID_SYMBOL = 0xffffff;

} // namespace

std::string_view special_key_name(SpecialKey key) {
    return NAMES.at(static_cast<std::size_t>(key));
}

std::optional<SpecialKey> special_key_from_name(std::string_view name) {
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name)
            return static_cast<SpecialKey>(i);
    return std::nullopt;
}

bool is_dead_key(SpecialKey key) {
    return key >= FIRST_DEAD_KEY && key < SpecialKey::Count;
}

bool acts_on_server(std::uint32_t keysym) {
    constexpr std::uint32_t TERMINATE_SERVER = 0xFED5;
    constexpr std::uint32_t SWITCH_VT_1 = 0x1008FE01, SWITCH_VT_12 = 0x1008FE0C;
    constexpr std::uint32_t UNGRAB = 0x1008FE20, LOG_GRAB_INFO = 0x1008FE25; // and ClearGrab, Next_VMode,
                                                                             // Prev_VMode, LogWindowTree
    return keysym == TERMINATE_SERVER || (keysym >= SWITCH_VT_1 && keysym <= SWITCH_VT_12) ||
           (keysym >= UNGRAB && keysym <= LOG_GRAB_INFO);
}

bool is_hotkey(const Key& key) {
    return key.is(HOTKEY_RECORD_TOGGLE) || key.is(HOTKEY_PLAY) || key.is(HOTKEY_STOP_PLAYBACK);
}

Value key_text(const Key& key) {
    switch (key.kind) {
    case Key::Kind::Special:
        return Value(std::string(KEY_PREFIX) + std::string(special_key_name(key.special)));
    case Key::Kind::Symbol:
        return Value(std::string(KEY_PREFIX) + keysym_name(key.keysym));
    case Key::Kind::Character:
        break;
    }
    if (key.character == 0)
        return Value(nullptr);
    std::string text;
    utf8::append(text, key.character);
    return Value(std::move(text));
}

std::optional<Key> parse_key(const Value& key_str) {
    if (!key_str.is_string())
        return std::nullopt;
    std::string_view text = key_str.as_string();
    if (text.starts_with(KEY_PREFIX)) {
        std::string_view name = text.substr(text.rfind('.') + 1);
        if (auto special = special_key_from_name(name))
            return Key::of(*special);
        // A keysym name only for a key that the recorder names so: one spelling per key.
        auto keysym = keysym_from_name(name);
        if (!keysym || *keysym == NO_SYMBOL || *keysym == VOID_SYMBOL || keysym_types_text(*keysym) ||
            special_key_from_keysym(*keysym))
            return std::nullopt;
        return Key::of_symbol(*keysym);
    }
    if (auto cp = utf8::single_code_point(text))
        return Key::of_char(*cp);
    return std::nullopt;
}

} // namespace mirvane
