#include "platform/x11/x11_keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace mirvane {
namespace {

// Where several names share a keysym, the first entry for that keysym is the name it records as;
// every name has exactly one keysym to synthesize.
constexpr std::pair<SpecialKey, unsigned long> TABLE[] = {
    {SpecialKey::Alt, XK_Alt_L},
    {SpecialKey::AltL, XK_Alt_L},
    {SpecialKey::AltR, XK_Alt_R},
    {SpecialKey::AltGr, XK_ISO_Level3_Shift},
    {SpecialKey::AltGr, XK_Mode_switch},
    {SpecialKey::Backspace, XK_BackSpace},
    {SpecialKey::CapsLock, XK_Caps_Lock},
    {SpecialKey::Cmd, XK_Super_L},
    {SpecialKey::CmdL, XK_Super_L},
    {SpecialKey::CmdR, XK_Super_R},
    {SpecialKey::Ctrl, XK_Control_L},
    {SpecialKey::CtrlL, XK_Control_L},
    {SpecialKey::CtrlR, XK_Control_R},
    {SpecialKey::Delete, XK_Delete},
    {SpecialKey::Down, XK_Down},
    {SpecialKey::End, XK_End},
    {SpecialKey::Enter, XK_Return},
    {SpecialKey::Esc, XK_Escape},
    {SpecialKey::F1, XK_F1},
    {SpecialKey::F2, XK_F2},
    {SpecialKey::F3, XK_F3},
    {SpecialKey::F4, XK_F4},
    {SpecialKey::F5, XK_F5},
    {SpecialKey::F6, XK_F6},
    {SpecialKey::F7, XK_F7},
    {SpecialKey::F8, XK_F8},
    {SpecialKey::F9, XK_F9},
    {SpecialKey::F10, XK_F10},
    {SpecialKey::F11, XK_F11},
    {SpecialKey::F12, XK_F12},
    {SpecialKey::F13, XK_F13},
    {SpecialKey::F14, XK_F14},
    {SpecialKey::F15, XK_F15},
    {SpecialKey::F16, XK_F16},
    {SpecialKey::F17, XK_F17},
    {SpecialKey::F18, XK_F18},
    {SpecialKey::F19, XK_F19},
    {SpecialKey::F20, XK_F20},
    {SpecialKey::F21, XK_F21},
    {SpecialKey::F22, XK_F22},
    {SpecialKey::F23, XK_F23},
    {SpecialKey::F24, XK_F24},
    {SpecialKey::Home, XK_Home},
    {SpecialKey::Left, XK_Left},
    {SpecialKey::PageDown, XK_Page_Down},
    {SpecialKey::PageUp, XK_Page_Up},
    {SpecialKey::Right, XK_Right},
    {SpecialKey::Shift, XK_Shift_L},
    {SpecialKey::ShiftL, XK_Shift_L},
    {SpecialKey::ShiftR, XK_Shift_R},
    {SpecialKey::Space, XK_space},
    {SpecialKey::Tab, XK_Tab},
    {SpecialKey::Tab, XK_ISO_Left_Tab},
    {SpecialKey::Up, XK_Up},
    {SpecialKey::MediaPlayPause, XF86XK_AudioPlay},
    {SpecialKey::MediaVolumeMute, XF86XK_AudioMute},
    {SpecialKey::MediaVolumeDown, XF86XK_AudioLowerVolume},
    {SpecialKey::MediaVolumeUp, XF86XK_AudioRaiseVolume},
    {SpecialKey::MediaPrevious, XF86XK_AudioPrev},
    {SpecialKey::MediaNext, XF86XK_AudioNext},
    {SpecialKey::Insert, XK_Insert},
    {SpecialKey::Menu, XK_Menu},
    {SpecialKey::NumLock, XK_Num_Lock},
    {SpecialKey::Pause, XK_Pause},
    {SpecialKey::PrintScreen, XK_Print},
    {SpecialKey::ScrollLock, XK_Scroll_Lock},
    {SpecialKey::KpEnter, XK_KP_Enter},
    // The keypad without Num Lock: its own keysyms, recorded as the keys they stand for.
    {SpecialKey::KpBegin, XK_KP_Begin},
    {SpecialKey::Home, XK_KP_Home},
    {SpecialKey::End, XK_KP_End},
    {SpecialKey::Up, XK_KP_Up},
    {SpecialKey::Down, XK_KP_Down},
    {SpecialKey::Left, XK_KP_Left},
    {SpecialKey::Right, XK_KP_Right},
    {SpecialKey::PageUp, XK_KP_Prior},
    {SpecialKey::PageDown, XK_KP_Next},
    {SpecialKey::Insert, XK_KP_Insert},
    {SpecialKey::Delete, XK_KP_Delete},
};

} // namespace

unsigned long special_key_keysym(SpecialKey key) {
    for (const auto& [special, keysym] : TABLE)
        if (special == key)
            return keysym;
    return XK_VoidSymbol;
}

std::optional<SpecialKey> special_key_from_keysym(unsigned long keysym) {
    for (const auto& [special, sym] : TABLE)
        if (sym == keysym)
            return special;
    return std::nullopt;
}

} // namespace mirvane
