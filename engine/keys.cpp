#include "engine/keys.h"

#include <array>

namespace mirvane {
namespace {

// The names in the order of SpecialKey, grouped as it is.
// clang-format off
constexpr std::array<std::string_view, static_cast<std::size_t>(SpecialKey::Count)> NAMES{
    "alt", "alt_l", "alt_r", "alt_gr", "backspace", "caps_lock", "cmd", "cmd_l", "cmd_r", "ctrl", "ctrl_l", "ctrl_r",
    "delete", "down", "end", "enter", "esc",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",
    "home", "left", "page_down", "page_up", "right", "shift", "shift_l", "shift_r", "space", "tab", "up",
    "media_play_pause", "media_volume_mute", "media_volume_down", "media_volume_up", "media_previous", "media_next",
    "insert", "menu", "num_lock", "pause", "print_screen", "scroll_lock",
    "kp_enter", "kp_begin",
};
// clang-format on

constexpr std::string_view KEY_PREFIX = "Key.";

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

bool is_hotkey(const Key& key) {
    return key.is(HOTKEY_RECORD_TOGGLE) || key.is(HOTKEY_PLAY) || key.is(HOTKEY_STOP_PLAYBACK);
}

Value key_text(const Key& key) {
    if (key.kind == Key::Kind::Special)
        return Value(std::string(KEY_PREFIX) + std::string(special_key_name(key.special)));
    if (key.character == 0)
        return Value(nullptr);
    std::string text;
    append_utf8(text, key.character);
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
        return std::nullopt;
    }
    if (auto cp = single_code_point(text))
        return Key::of_char(*cp);
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || text.size() != length)
        return std::nullopt;
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return cp;
}

} // namespace mirvane
