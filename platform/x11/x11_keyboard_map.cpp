#include "platform/x11/x11_keyboard_map.h"

#include "engine/keys.h"
#include "platform/x11/x11_keymap_notices.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

namespace mirvane {

X11KeyboardMap::~X11KeyboardMap() {
    if (keymap_ != nullptr)
        XkbFreeKeyboard(keymap_, 0, True);
}

bool X11KeyboardMap::attach(_XDisplay* display) {
    auto event_base = watch_keymap_changes(display);
    if (!event_base)
        return false;
    xkb_event_base_ = *event_base;
    display_ = display;
    constexpr unsigned long STATE =
        XkbModifierStateMask | XkbModifierLatchMask | XkbModifierLockMask | XkbGroupStateMask;
    XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, STATE, STATE);
    read();
    read_state();
    return keymap_ != nullptr;
}

void X11KeyboardMap::read_state() {
    // Two round trips: the server handles the key events faked so far once it has read all our
    // requests (the first), so the state read by the second counts every one of them.
    XSync(display_, False);
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    notified_ = ModifierState{state.base_mods, state.latched_mods, state.locked_mods, state.group};
    unreported_.clear();
}

void X11KeyboardMap::reread() {
    // The change just made is read now, and the state with it; earlier notices are stale.
    keymap_changed(display_, xkb_event_base_);
    read();
    read_state();
}

void X11KeyboardMap::refresh_if_changed() {
    bool changed = keymap_changed(display_, xkb_event_base_, [this](const XkbStateNotifyEvent& n) {
        if (!sent_keys_only_)
            notified_ = ModifierState{n.base_mods, n.latched_mods, n.locked_mods, n.group};
    });
    if (sent_keys_only_) {
        if (changed)
            read();
        return;
    }
    // The key events sent are kept and applied again on top of each notice: the server may handle
    // a faked key after later requests of ours, so a notice's sequence number does not tell which
    // of them it already counts. Applying one again is harmless (each sets or clears what it
    // changes, and the last one for a key wins); the list is settled with a round trip from time
    // to time, so that keys the user presses meanwhile are followed too.
    if (unreported_.size() >= MAX_UNREPORTED)
        read_state();
    if (changed)
        read();
}

void X11KeyboardMap::sent_key(std::uint8_t keycode, bool down, unsigned long serial) {
    sent_down_[keycode] = down;
    const unsigned mods = key_mods_[keycode];
    if (mods == 0)
        return;
    // A locking key (Caps Lock) locks its modifier when pressed, and unlocks it when released if
    // it was locked before the press, as XKB's LockMods action does.
    bool unlocks = false;
    if (mods & locking_mods_) {
        if (down)
            unlocks_on_release_[keycode] = (state_now().locked & mods & locking_mods_) != 0;
        else
            unlocks = unlocks_on_release_[keycode];
    }
    unreported_.push_back(SentKey{serial, keycode, down, unlocks});
    if (sent_keys_only_) {
        notified_ = state_now();
        unreported_.clear();
    }
}

X11KeyboardMap::ModifierState X11KeyboardMap::state_now() {
    ModifierState state = notified_;
    for (const SentKey& k : unreported_) {
        const unsigned mods = key_mods_[k.keycode];
        if (k.down) {
            state.base |= mods;
            state.locked |= mods & locking_mods_;
        } else {
            state.base &= ~mods;
            if (k.unlocks)
                state.locked &= ~(mods & locking_mods_);
        }
    }
    return state;
}

void X11KeyboardMap::read() {
    if (keymap_ != nullptr)
        XkbFreeKeyboard(keymap_, 0, True);
    keymap_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
    modifier_key_.fill(0);
    key_mods_.fill(0);
    locking_mods_ = LockMask;
    spare_.clear();
    if (keymap_ == nullptr)
        return;

    std::array<bool, 256> has_modifier_role{};
    if (XModifierKeymap* modmap = XGetModifierMapping(display_)) {
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < modmap->max_keypermod; ++i) {
                KeyCode keycode = modmap->modifiermap[mod * modmap->max_keypermod + i];
                if (keycode == 0)
                    continue;
                has_modifier_role[keycode] = true;
                key_mods_[keycode] |= 1u << mod;
                unsigned long keysym = translate(keycode, 0);
                if (keysym == XK_Num_Lock || keysym == XK_Caps_Lock || keysym == XK_Shift_Lock)
                    locking_mods_ |= 1u << mod;
                else if (modifier_key_[mod] == 0)
                    modifier_key_[mod] = keycode;
            }
        }
        XFreeModifiermap(modmap);
    }
    for (int keycode = keymap_->min_key_code; keycode <= keymap_->max_key_code; ++keycode)
        if (XkbKeyNumGroups(keymap_, keycode) == 0 && !has_modifier_role[keycode])
            spare_.push_back(static_cast<std::uint8_t>(keycode));
}

unsigned long X11KeyboardMap::translate(std::uint8_t keycode, unsigned state) const {
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    if (keymap_ == nullptr || !XkbTranslateKeyCode(keymap_, keycode, state, &consumed, &keysym))
        return NoSymbol;
    return keysym;
}

unsigned X11KeyboardMap::level_mods(std::uint8_t keycode, int group, int level) const {
    if (level == 0)
        return 0;
    XkbKeyTypePtr type = XkbKeyKeyType(keymap_, keycode, group);
    for (int i = 0; i < type->map_count; ++i)
        if (type->map[i].active && type->map[i].level == level)
            return type->map[i].mods.mask;
    return 0;
}

std::optional<KeyStroke> X11KeyboardMap::stroke_for(unsigned long keysym) {
    if (keymap_ == nullptr || keysym == NoSymbol)
        return std::nullopt;
    ModifierState tracked = state_now();
    const unsigned mods = tracked.base | tracked.latched | tracked.locked;
    const int group_now = tracked.group;
    unsigned now = XkbBuildCoreState(mods, group_now);

    const int low = keymap_->min_key_code, high = keymap_->max_key_code;
    for (int keycode = low; keycode <= high; ++keycode)
        if (translate(static_cast<std::uint8_t>(keycode), now) == keysym)
            return KeyStroke{static_cast<std::uint8_t>(keycode), {}};

    std::optional<KeyStroke> best;
    for (int keycode = low; keycode <= high; ++keycode) {
        auto code = static_cast<std::uint8_t>(keycode);
        int groups = XkbKeyNumGroups(keymap_, keycode);
        if (groups == 0)
            continue;
        int group = group_now % groups;
        int levels = XkbKeyGroupWidth(keymap_, keycode, group);
        for (int level = 0; level < levels; ++level) {
            if (XkbKeySymEntry(keymap_, keycode, level, group) != keysym)
                continue;
            unsigned add = level_mods(code, group, level) & ~mods;
            if (add & locking_mods_ || translate(code, now | add) != keysym)
                continue;
            KeyStroke stroke{code, {}};
            bool reachable = true;
            for (int mod = 0; mod < 8 && reachable; ++mod) {
                if (add & (1u << mod)) {
                    reachable = modifier_key_[mod] != 0;
                    stroke.modifier_keys.push_back(modifier_key_[mod]);
                }
            }
            if (reachable && (!best || stroke.modifier_keys.size() < best->modifier_keys.size()))
                best = stroke;
        }
    }
    return best;
}

bool X11KeyboardMap::press_acts_on_server(const KeyStroke& stroke) {
    if (keymap_ == nullptr)
        return false;
    ModifierState tracked = state_now();
    unsigned mods = tracked.base | tracked.latched | tracked.locked;
    for (std::uint8_t modifier : stroke.modifier_keys)
        mods |= key_mods_[modifier];
    auto gives_server_key = [&](std::uint8_t keycode, unsigned with) {
        return acts_on_server(static_cast<std::uint32_t>(translate(keycode, XkbBuildCoreState(with, tracked.group))));
    };
    if (gives_server_key(stroke.keycode, mods))
        return true;
    const unsigned added = key_mods_[stroke.keycode];
    if (added == 0)
        return false;
    for (int keycode = 0; keycode < 256; ++keycode) {
        auto code = static_cast<std::uint8_t>(keycode);
        if (sent_down_[code] && code != stroke.keycode && key_mods_[code] == 0 && gives_server_key(code, mods | added))
            return true;
    }
    return false;
}

std::optional<std::uint8_t> X11KeyboardMap::keycode_for(unsigned long keysym) const {
    if (keymap_ == nullptr || keysym == NoSymbol)
        return std::nullopt;
    for (int keycode = keymap_->min_key_code; keycode <= keymap_->max_key_code; ++keycode) {
        int groups = XkbKeyNumGroups(keymap_, keycode);
        for (int group = 0; group < groups; ++group)
            for (int level = 0; level < XkbKeyGroupWidth(keymap_, keycode, group); ++level)
                if (XkbKeySymEntry(keymap_, keycode, level, group) == keysym)
                    return static_cast<std::uint8_t>(keycode);
    }
    return std::nullopt;
}

} // namespace mirvane
