#include "platform/win/win_key_decoder.h"

#include "engine/key_codes.h"

#include <windows.h>

namespace mirvane {
namespace {

// ToUnicodeEx flag (Windows 10 1607 and later): the keyboard state, dead keys included, is left as
// it was.
constexpr UINT KEEP_KEYBOARD_STATE = 0x4;

// The Ctrl that a layout with AltGr sends just before Right Alt carries this bit in its scan code.
constexpr std::uint32_t ALTGR_CTRL_SCAN = 0x200;

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u < 0xDC00;
}
bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u < 0xE000;
}
char32_t combine(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// What ToUnicodeEx gives: a character, nothing, or a dead key (negative count, with its spacing
// character in `out`).
int typed(std::uint16_t vk, std::uint16_t scan, const KeyboardState& state, void* layout, char32_t& out) {
    WCHAR buffer[8] = {};
    int count = ToUnicodeEx(vk, scan, state.data(), buffer, 8, KEEP_KEYBOARD_STATE, static_cast<HKL>(layout));
    if (count < 0)
        out = buffer[0];
    if (count <= 0)
        return count;
    // A dead key followed by a key it does not combine with gives both: the key's own comes last.
    char32_t last = buffer[count - 1];
    if (count >= 2 && is_low_surrogate(last) && is_high_surrogate(buffer[count - 2]))
        last = combine(buffer[count - 2], last);
    out = last;
    return count;
}

bool holds_ctrl_or_alt(const KeyboardState& state) {
    return (state[VK_CONTROL] | state[VK_MENU]) & 0x80;
}

} // namespace

void* layout_in_force() {
    HWND focus = GetForegroundWindow();
    DWORD thread = focus != nullptr ? GetWindowThreadProcessId(focus, nullptr) : 0;
    return GetKeyboardLayout(thread);
}

std::optional<char32_t> character_of_key(std::uint16_t vk, std::uint16_t scan, const KeyboardState& state,
                                         void* layout) {
    char32_t c = 0;
    int count = typed(vk, scan, state, layout, c);
    if (count > 0 && is_printable_character(c))
        return c;
    if (count >= 0 && holds_ctrl_or_alt(state)) {
        KeyboardState plain = state;
        for (int modifier : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU})
            plain[modifier] = 0;
        if (typed(vk, scan, plain, layout, c) > 0 && is_printable_character(c))
            return c;
    }
    return std::nullopt;
}

std::optional<SpecialKey> dead_key_of(std::uint16_t vk, std::uint16_t scan, const KeyboardState& state, void* layout) {
    char32_t spacing = 0;
    if (typed(vk, scan, state, layout, spacing) >= 0)
        return std::nullopt;
    return dead_key_from_spacing_character(spacing);
}

Key key_of(std::uint16_t vk, std::uint16_t scan, bool extended, const KeyboardState& state, void* layout) {
    if (auto c = character_of_key(vk, scan, state, layout))
        return Key::of_char(*c);
    if (auto dead = dead_key_of(vk, scan, state, layout))
        return Key::of(*dead);
    if (auto special = special_key_from_vk(vk, extended))
        return Key::of(*special);
    return Key::of_char(0);
}

void WinKeyDecoder::reset() {
    down_.reset();
    toggled_.reset();
    pressed_.fill(std::nullopt);
    altgr_ctrl_down_ = false;
    high_surrogate_down_ = high_surrogate_up_ = 0;
    for (int vk : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN})
        down_[vk] = (GetAsyncKeyState(vk) & 0x8000) != 0;
    for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
        toggled_[vk] = (GetKeyState(vk) & 1) != 0;
}

KeyboardState WinKeyDecoder::state() const {
    KeyboardState state{};
    for (std::size_t vk = 0; vk < state.size(); ++vk)
        state[vk] = (down_[vk] ? 0x80 : 0) | (toggled_[vk] ? 0x01 : 0);
    auto either = [&](int generic, int left, int right) { state[generic] |= (state[left] | state[right]) & 0x80; };
    either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    either(VK_MENU, VK_LMENU, VK_RMENU);
    return state;
}

std::optional<Key> WinKeyDecoder::decode(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, bool down) {
    vk &= 0xFF;
    if (vk == VK_PACKET) {
        // A character sent with KEYEVENTF_UNICODE: its UTF-16 code unit is the scan code.
        char32_t unit = scan & 0xFFFF;
        char16_t& pending = down ? high_surrogate_down_ : high_surrogate_up_;
        if (is_high_surrogate(unit)) {
            pending = static_cast<char16_t>(unit);
            return std::nullopt;
        }
        char32_t c = (is_low_surrogate(unit) && pending != 0) ? combine(pending, unit) : unit;
        pending = 0;
        return Key::of_char(c);
    }

    const bool was_down = down_[vk];
    std::optional<Key> key;
    if (vk == VK_LCONTROL && (scan & ALTGR_CTRL_SCAN)) {
        // Held, so that the characters of AltGr come out, but not a key of its own.
        altgr_ctrl_down_ = down;
    } else if (!down) {
        key = pressed_[vk] ? *pressed_[vk]
                           : key_of(static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan),
                                    flags & LLKHF_EXTENDED, state(), layout_in_force());
        pressed_[vk].reset();
    } else if (vk == VK_RMENU && altgr_ctrl_down_) {
        key = Key::of(SpecialKey::AltGr);
    } else {
        key = key_of(static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan), flags & LLKHF_EXTENDED, state(),
                     layout_in_force());
    }
    if (down && key)
        pressed_[vk] = key;

    down_[vk] = down;
    if (down && !was_down && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
        toggled_.flip(vk);
    return key;
}

} // namespace mirvane
