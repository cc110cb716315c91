#include "platform/linux/xkb_key_decoder.h"

#include "engine/input_hooks.h"
#include "platform/x11/x11_key_decoder.h"
#include "platform/x11/x11_keymap_notices.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace mirvane {
namespace {

// XKB keycodes are evdev codes plus 8.
constexpr unsigned XKB_OFFSET = 8;

} // namespace

XkbKeyDecoder::~XkbKeyDecoder() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void XkbKeyDecoder::attach(const std::string& display_name) {
    display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display_ == nullptr)
        throw HookError(std::string("impossible de se connecter à Xwayland « ") + XDisplayName(display_name.c_str()) +
                        " », qui donne la disposition du clavier");
    xcb_connection_t* connection = XGetXCBConnection(display_);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr ||
        !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        throw HookError("Xwayland n'offre pas l'extension XKEYBOARD");
    // Asked for before the keymap is read: a change in between is announced either way.
    xkb_event_base_ = watch_keymap_changes(display_);
    if (!read_keymap())
        throw HookError("impossible de lire la disposition du clavier de Xwayland");
}

bool XkbKeyDecoder::read_keymap() {
    xcb_connection_t* connection = XGetXCBConnection(display_);
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap != nullptr ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    return true;
}

void XkbKeyDecoder::follow_keymap() {
    // A layout switched (or a keymap loaded) since the last key: the new one from now on, with the
    // server's state of it. Should it not be readable, the old one stays.
    if (display_ != nullptr && xkb_event_base_ && keymap_changed(display_, *xkb_event_base_))
        read_keymap();
}

void XkbKeyDecoder::attach_layout(const std::string& layout) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
    keymap_ = context_ != nullptr ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    state_ = keymap_ != nullptr ? xkb_state_new(keymap_) : nullptr;
    if (state_ == nullptr)
        throw HookError("impossible de compiler la disposition de clavier « " + layout + " »");
}

std::pair<std::int32_t, std::int32_t> XkbKeyDecoder::pointer_position() const {
    if (display_ == nullptr)
        return {0, 0};
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

Key XkbKeyDecoder::decode(unsigned keycode) const {
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_, keycode);
    const xkb_keysym_t* base = nullptr;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &base);
    return key_from_keysyms(keysym, count > 0 ? base[0] : XKB_KEY_NoSymbol);
}

Key XkbKeyDecoder::press(unsigned evdev_code) {
    follow_keymap();
    const unsigned keycode = evdev_code + XKB_OFFSET;
    Key key = decode(keycode);
    xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
    if (evdev_code < pressed_.size())
        pressed_[evdev_code] = key;
    return key;
}

std::optional<Key> XkbKeyDecoder::repeat(unsigned evdev_code) {
    follow_keymap();
    const unsigned keycode = evdev_code + XKB_OFFSET;
    if (!xkb_keymap_key_repeats(keymap_, keycode))
        return std::nullopt;
    return decode(keycode);
}

Key XkbKeyDecoder::release(unsigned evdev_code) {
    const unsigned keycode = evdev_code + XKB_OFFSET;
    std::optional<Key> key;
    if (evdev_code < pressed_.size())
        key = std::exchange(pressed_[evdev_code], std::nullopt);
    if (!key)
        key = decode(keycode);
    xkb_state_update_key(state_, keycode, XKB_KEY_UP);
    return *key;
}

} // namespace mirvane
