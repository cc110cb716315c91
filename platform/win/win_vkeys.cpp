#include "platform/win/win_vkeys.h"

#include <windows.h>

namespace mirvane {
namespace {

struct Entry {
    SpecialKey special;
    std::uint16_t code;
    bool extended;
};

// Where several names share a virtual key, the first entry for that key is the name it records
// as; the first entry of each name is the key it is synthesized with.
constexpr Entry TABLE[] = {
    {SpecialKey::Alt, VK_LMENU, false},
    {SpecialKey::AltL, VK_LMENU, false},
    {SpecialKey::AltR, VK_RMENU, true},
    // Right Alt on a layout with AltGr: the hook tells it by the Ctrl that the system sends with it.
    {SpecialKey::AltGr, VK_RMENU, true},
    {SpecialKey::Backspace, VK_BACK, false},
    {SpecialKey::CapsLock, VK_CAPITAL, false},
    {SpecialKey::Cmd, VK_LWIN, true},
    {SpecialKey::CmdL, VK_LWIN, true},
    {SpecialKey::CmdR, VK_RWIN, true},
    {SpecialKey::Ctrl, VK_LCONTROL, false},
    {SpecialKey::CtrlL, VK_LCONTROL, false},
    {SpecialKey::CtrlR, VK_RCONTROL, true},
    {SpecialKey::Delete, VK_DELETE, true},
    {SpecialKey::Down, VK_DOWN, true},
    {SpecialKey::End, VK_END, true},
    {SpecialKey::Enter, VK_RETURN, false},
    {SpecialKey::Esc, VK_ESCAPE, false},
    {SpecialKey::F1, VK_F1, false},
    {SpecialKey::F2, VK_F2, false},
    {SpecialKey::F3, VK_F3, false},
    {SpecialKey::F4, VK_F4, false},
    {SpecialKey::F5, VK_F5, false},
    {SpecialKey::F6, VK_F6, false},
    {SpecialKey::F7, VK_F7, false},
    {SpecialKey::F8, VK_F8, false},
    {SpecialKey::F9, VK_F9, false},
    {SpecialKey::F10, VK_F10, false},
    {SpecialKey::F11, VK_F11, false},
    {SpecialKey::F12, VK_F12, false},
    {SpecialKey::F13, VK_F13, false},
    {SpecialKey::F14, VK_F14, false},
    {SpecialKey::F15, VK_F15, false},
    {SpecialKey::F16, VK_F16, false},
    {SpecialKey::F17, VK_F17, false},
    {SpecialKey::F18, VK_F18, false},
    {SpecialKey::F19, VK_F19, false},
    {SpecialKey::F20, VK_F20, false},
    {SpecialKey::F21, VK_F21, false},
    {SpecialKey::F22, VK_F22, false},
    {SpecialKey::F23, VK_F23, false},
    {SpecialKey::F24, VK_F24, false},
    {SpecialKey::Home, VK_HOME, true},
    {SpecialKey::Left, VK_LEFT, true},
    {SpecialKey::PageDown, VK_NEXT, true},
    {SpecialKey::PageUp, VK_PRIOR, true},
    {SpecialKey::Right, VK_RIGHT, true},
    {SpecialKey::Shift, VK_LSHIFT, false},
    {SpecialKey::ShiftL, VK_LSHIFT, false},
    {SpecialKey::ShiftR, VK_RSHIFT, false},
    {SpecialKey::Space, VK_SPACE, false},
    {SpecialKey::Tab, VK_TAB, false},
    {SpecialKey::Up, VK_UP, true},
    {SpecialKey::MediaPlayPause, VK_MEDIA_PLAY_PAUSE, true},
    {SpecialKey::MediaVolumeMute, VK_VOLUME_MUTE, true},
    {SpecialKey::MediaVolumeDown, VK_VOLUME_DOWN, true},
    {SpecialKey::MediaVolumeUp, VK_VOLUME_UP, true},
    {SpecialKey::MediaPrevious, VK_MEDIA_PREV_TRACK, true},
    {SpecialKey::MediaNext, VK_MEDIA_NEXT_TRACK, true},
    {SpecialKey::Insert, VK_INSERT, true},
    {SpecialKey::Menu, VK_APPS, true},
    {SpecialKey::NumLock, VK_NUMLOCK, true},
    {SpecialKey::Pause, VK_PAUSE, false},
    {SpecialKey::PrintScreen, VK_SNAPSHOT, true},
    {SpecialKey::ScrollLock, VK_SCROLL, false},
    {SpecialKey::KpEnter, VK_RETURN, true},
    // The keypad's 5 without Num Lock.
    {SpecialKey::KpBegin, VK_CLEAR, false},
    // Modifiers sent without a side (a program that injects VK_SHIFT, say) arrive as such.
    {SpecialKey::Shift, VK_SHIFT, false},
    {SpecialKey::Ctrl, VK_CONTROL, false},
    {SpecialKey::CtrlR, VK_CONTROL, true},
    {SpecialKey::Alt, VK_MENU, false},
    {SpecialKey::AltR, VK_MENU, true},
};

} // namespace

VirtualKey special_key_vk(SpecialKey key) {
    for (const Entry& entry : TABLE)
        if (entry.special == key)
            return VirtualKey{entry.code, entry.extended};
    return VirtualKey{};
}

std::optional<SpecialKey> special_key_from_vk(std::uint16_t code, bool extended) {
    const Entry* any = nullptr;
    for (const Entry& entry : TABLE) {
        if (entry.code != code)
            continue;
        if (entry.extended == extended)
            return entry.special;
        if (any == nullptr)
            any = &entry;
    }
    if (any != nullptr)
        return any->special;
    return std::nullopt;
}

} // namespace mirvane
