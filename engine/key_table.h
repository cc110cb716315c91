// The one table of named keys: each key's name in recordings, the X keysym it stands for and the
// Windows virtual key it stands for, as plain numbers. Every list of special keys in the program
// (the SpecialKey enumeration, the names, the X11 and Windows back ends' lookups) is made from
// these rows, so adding a key is one line here.
//
// Each list is an X-macro: a list macro applied to a row macro of the user's own.
#pragma once

// KEY(Id, "name", X keysym, Windows virtual-key code, Windows extended flag)
//
// Where several rows share a keysym or a virtual key, the first row for it is the name it records
// as. The names of the first block are the recorder's historical lower-case names; every later
// row is named by its X keysym name, as libxkbcommon spells it.
// clang-format off
#define MIRVANE_NAMED_KEYS(KEY) \
    KEY(Alt, "alt", 0xffe9 /* Alt_L */, 0xA4 /* VK_LMENU */, false) \
    KEY(AltL, "alt_l", 0xffe9 /* Alt_L */, 0xA4 /* VK_LMENU */, false) \
    KEY(AltR, "alt_r", 0xffea /* Alt_R */, 0xA5 /* VK_RMENU */, true) \
    KEY(AltGr, "alt_gr", 0xfe03 /* ISO_Level3_Shift */, 0xA5 /* VK_RMENU */, true) \
    KEY(Backspace, "backspace", 0xff08 /* BackSpace */, 0x08 /* VK_BACK */, false) \
    KEY(CapsLock, "caps_lock", 0xffe5 /* Caps_Lock */, 0x14 /* VK_CAPITAL */, false) \
    KEY(Cmd, "cmd", 0xffeb /* Super_L */, 0x5B /* VK_LWIN */, true) \
    KEY(CmdL, "cmd_l", 0xffeb /* Super_L */, 0x5B /* VK_LWIN */, true) \
    KEY(CmdR, "cmd_r", 0xffec /* Super_R */, 0x5C /* VK_RWIN */, true) \
    KEY(Ctrl, "ctrl", 0xffe3 /* Control_L */, 0xA2 /* VK_LCONTROL */, false) \
    KEY(CtrlL, "ctrl_l", 0xffe3 /* Control_L */, 0xA2 /* VK_LCONTROL */, false) \
    KEY(CtrlR, "ctrl_r", 0xffe4 /* Control_R */, 0xA3 /* VK_RCONTROL */, true) \
    KEY(Delete, "delete", 0xffff /* Delete */, 0x2E /* VK_DELETE */, true) \
    KEY(Down, "down", 0xff54 /* Down */, 0x28 /* VK_DOWN */, true) \
    KEY(End, "end", 0xff57 /* End */, 0x23 /* VK_END */, true) \
    KEY(Enter, "enter", 0xff0d /* Return */, 0x0D /* VK_RETURN */, false) \
    KEY(Esc, "esc", 0xff1b /* Escape */, 0x1B /* VK_ESCAPE */, false) \
    KEY(F1, "f1", 0xffbe, 0x70, false) \
    KEY(F2, "f2", 0xffbf, 0x71, false) \
    KEY(F3, "f3", 0xffc0, 0x72, false) \
    KEY(F4, "f4", 0xffc1, 0x73, false) \
    KEY(F5, "f5", 0xffc2, 0x74, false) \
    KEY(F6, "f6", 0xffc3, 0x75, false) \
    KEY(F7, "f7", 0xffc4, 0x76, false) \
    KEY(F8, "f8", 0xffc5, 0x77, false) \
    KEY(F9, "f9", 0xffc6, 0x78, false) \
    KEY(F10, "f10", 0xffc7, 0x79, false) \
    KEY(F11, "f11", 0xffc8, 0x7A, false) \
    KEY(F12, "f12", 0xffc9, 0x7B, false) \
    KEY(F13, "f13", 0xffca, 0x7C, false) \
    KEY(F14, "f14", 0xffcb, 0x7D, false) \
    KEY(F15, "f15", 0xffcc, 0x7E, false) \
    KEY(F16, "f16", 0xffcd, 0x7F, false) \
    KEY(F17, "f17", 0xffce, 0x80, false) \
    KEY(F18, "f18", 0xffcf, 0x81, false) \
    KEY(F19, "f19", 0xffd0, 0x82, false) \
    KEY(F20, "f20", 0xffd1, 0x83, false) \
    KEY(F21, "f21", 0xffd2, 0x84, false) \
    KEY(F22, "f22", 0xffd3, 0x85, false) \
    KEY(F23, "f23", 0xffd4, 0x86, false) \
    KEY(F24, "f24", 0xffd5, 0x87, false) \
    KEY(Home, "home", 0xff50 /* Home */, 0x24 /* VK_HOME */, true) \
    KEY(Left, "left", 0xff51 /* Left */, 0x25 /* VK_LEFT */, true) \
    KEY(PageDown, "page_down", 0xff56 /* Next */, 0x22 /* VK_NEXT */, true) \
    KEY(PageUp, "page_up", 0xff55 /* Prior */, 0x21 /* VK_PRIOR */, true) \
    KEY(Right, "right", 0xff53 /* Right */, 0x27 /* VK_RIGHT */, true) \
    KEY(Shift, "shift", 0xffe1 /* Shift_L */, 0xA0 /* VK_LSHIFT */, false) \
    KEY(ShiftL, "shift_l", 0xffe1 /* Shift_L */, 0xA0 /* VK_LSHIFT */, false) \
    KEY(ShiftR, "shift_r", 0xffe2 /* Shift_R */, 0xA1 /* VK_RSHIFT */, false) \
    KEY(Space, "space", 0x0020 /* space */, 0x20 /* VK_SPACE */, false) \
    KEY(Tab, "tab", 0xff09 /* Tab */, 0x09 /* VK_TAB */, false) \
    KEY(Up, "up", 0xff52 /* Up */, 0x26 /* VK_UP */, true) \
    KEY(MediaPlayPause, "media_play_pause", 0x1008ff14 /* XF86AudioPlay */, 0xB3, true) \
    KEY(MediaVolumeMute, "media_volume_mute", 0x1008ff12 /* XF86AudioMute */, 0xAD, true) \
    KEY(MediaVolumeDown, "media_volume_down", 0x1008ff11 /* XF86AudioLowerVolume */, 0xAE, true) \
    KEY(MediaVolumeUp, "media_volume_up", 0x1008ff13 /* XF86AudioRaiseVolume */, 0xAF, true) \
    KEY(MediaPrevious, "media_previous", 0x1008ff16 /* XF86AudioPrev */, 0xB1, true) \
    KEY(MediaNext, "media_next", 0x1008ff17 /* XF86AudioNext */, 0xB0, true) \
    KEY(Insert, "insert", 0xff63 /* Insert */, 0x2D /* VK_INSERT */, true) \
    KEY(Menu, "menu", 0xff67 /* Menu */, 0x5D /* VK_APPS */, true) \
    KEY(NumLock, "num_lock", 0xff7f /* Num_Lock */, 0x90 /* VK_NUMLOCK */, true) \
    KEY(Pause, "pause", 0xff13 /* Pause */, 0x13 /* VK_PAUSE */, false) \
    KEY(PrintScreen, "print_screen", 0xff61 /* Print */, 0x2C /* VK_SNAPSHOT */, true) \
    KEY(ScrollLock, "scroll_lock", 0xff14 /* Scroll_Lock */, 0x91 /* VK_SCROLL */, false) \
    KEY(KpEnter, "kp_enter", 0xff8d /* KP_Enter */, 0x0D /* VK_RETURN */, true) \
    KEY(KpBegin, "kp_begin", 0xff9d /* KP_Begin */, 0x0C /* VK_CLEAR */, false) \
    KEY(AudioStop, "XF86AudioStop", 0x1008ff15, 0xB2 /* VK_MEDIA_STOP */, true) \
    KEY(Back, "XF86Back", 0x1008ff26, 0xA6 /* VK_BROWSER_BACK */, true) \
    KEY(Forward, "XF86Forward", 0x1008ff27, 0xA7 /* VK_BROWSER_FORWARD */, true) \
    KEY(Refresh, "XF86Refresh", 0x1008ff29, 0xA8 /* VK_BROWSER_REFRESH */, true) \
    KEY(Stop, "XF86Stop", 0x1008ff28, 0xA9 /* VK_BROWSER_STOP */, true) \
    KEY(Search, "XF86Search", 0x1008ff1b, 0xAA /* VK_BROWSER_SEARCH */, true) \
    KEY(Favorites, "XF86Favorites", 0x1008ff30, 0xAB /* VK_BROWSER_FAVORITES */, true) \
    KEY(HomePage, "XF86HomePage", 0x1008ff18, 0xAC /* VK_BROWSER_HOME */, true) \
    KEY(Mail, "XF86Mail", 0x1008ff19, 0xB4 /* VK_LAUNCH_MAIL */, true) \
    KEY(AudioMedia, "XF86AudioMedia", 0x1008ff32, 0xB5 /* VK_LAUNCH_MEDIA_SELECT */, true) \
    KEY(MyComputer, "XF86MyComputer", 0x1008ff33, 0xB6 /* VK_LAUNCH_APP1 */, true) \
    KEY(Calculator, "XF86Calculator", 0x1008ff1d, 0xB7 /* VK_LAUNCH_APP2 */, true) \
    KEY(Sleep, "XF86Sleep", 0x1008ff2f, 0x5F /* VK_SLEEP */, false) \
    KEY(Help, "Help", 0xff6a, 0x2F /* VK_HELP */, false) \
    KEY(Select, "Select", 0xff60, 0x29 /* VK_SELECT */, false) \
    KEY(Execute, "Execute", 0xff62, 0x2B /* VK_EXECUTE */, false) \
    KEY(Cancel, "Cancel", 0xff69, 0x03 /* VK_CANCEL */, true) \
    KEY(Henkan, "Henkan_Mode", 0xff23, 0x1C /* VK_CONVERT */, false) \
    KEY(Muhenkan, "Muhenkan", 0xff22, 0x1D /* VK_NONCONVERT */, false)

// DEAD(Id, "name", X keysym, Windows spacing character, another one or 0)
//
// Dead keys: on Windows a dead key has no virtual key of its own; the layout in force says which
// key it is by the spacing character that ToUnicodeEx reports for it (layouts differ: ´ or ').
#define MIRVANE_DEAD_KEYS(DEAD) \
    DEAD(DeadGrave, "dead_grave", 0xfe50, U'`', 0) \
    DEAD(DeadAcute, "dead_acute", 0xfe51, U'\u00B4', U'\'') \
    DEAD(DeadCircumflex, "dead_circumflex", 0xfe52, U'^', U'\u02C6') \
    DEAD(DeadTilde, "dead_tilde", 0xfe53, U'~', U'\u02DC') \
    DEAD(DeadMacron, "dead_macron", 0xfe54, U'\u00AF', 0) \
    DEAD(DeadBreve, "dead_breve", 0xfe55, U'\u02D8', 0) \
    DEAD(DeadAbovedot, "dead_abovedot", 0xfe56, U'\u02D9', 0) \
    DEAD(DeadDiaeresis, "dead_diaeresis", 0xfe57, U'\u00A8', U'"') \
    DEAD(DeadAbovering, "dead_abovering", 0xfe58, U'\u02DA', U'\u00B0') \
    DEAD(DeadDoubleacute, "dead_doubleacute", 0xfe59, U'\u02DD', 0) \
    DEAD(DeadCaron, "dead_caron", 0xfe5a, U'\u02C7', 0) \
    DEAD(DeadCedilla, "dead_cedilla", 0xfe5b, U'\u00B8', 0) \
    DEAD(DeadOgonek, "dead_ogonek", 0xfe5c, U'\u02DB', 0) \
    DEAD(DeadIota, "dead_iota", 0xfe5d, U'\u037A', 0) \
    DEAD(DeadBelowdot, "dead_belowdot", 0xfe60, 0, 0) \
    DEAD(DeadHook, "dead_hook", 0xfe61, 0, 0) \
    DEAD(DeadHorn, "dead_horn", 0xfe62, 0, 0) \
    DEAD(DeadStroke, "dead_stroke", 0xfe63, 0, 0) \
    DEAD(DeadBelowcomma, "dead_belowcomma", 0xfe6e, 0, 0) \
    DEAD(DeadCurrency, "dead_currency", 0xfe6f, 0, 0) \
    DEAD(DeadGreek, "dead_greek", 0xfe8c, 0, 0)

// More keysyms that record as a row above (the keypad without Num Lock, say): X_ALIAS(Id, keysym).
#define MIRVANE_X11_KEYSYM_ALIASES(X_ALIAS) \
    X_ALIAS(AltGr, 0xff7e /* Mode_switch */) \
    X_ALIAS(Tab, 0xfe20 /* ISO_Left_Tab */) \
    X_ALIAS(Home, 0xff95 /* KP_Home */) \
    X_ALIAS(End, 0xff9c /* KP_End */) \
    X_ALIAS(Up, 0xff97 /* KP_Up */) \
    X_ALIAS(Down, 0xff99 /* KP_Down */) \
    X_ALIAS(Left, 0xff96 /* KP_Left */) \
    X_ALIAS(Right, 0xff98 /* KP_Right */) \
    X_ALIAS(PageUp, 0xff9a /* KP_Prior */) \
    X_ALIAS(PageDown, 0xff9b /* KP_Next */) \
    X_ALIAS(Insert, 0xff9e /* KP_Insert */) \
    X_ALIAS(Delete, 0xff9f /* KP_Delete */)

// Modifiers sent without a side (a program that injects VK_SHIFT, say) arrive as such:
// WIN_ALIAS(Id, virtual-key code, extended flag).
#define MIRVANE_WIN_VK_ALIASES(WIN_ALIAS) \
    WIN_ALIAS(Shift, 0x10 /* VK_SHIFT */, false) \
    WIN_ALIAS(Ctrl, 0x11 /* VK_CONTROL */, false) \
    WIN_ALIAS(CtrlR, 0x11 /* VK_CONTROL */, true) \
    WIN_ALIAS(Alt, 0x12 /* VK_MENU */, false) \
    WIN_ALIAS(AltR, 0x12 /* VK_MENU */, true)
// clang-format on
