#include "platform/linux/xwayland_key_presser.h"

#include "engine/input_synthesizer.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard_map.h"
#include "platform/x11/x11_keysyms.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace mirvane {
namespace {

// X keycodes are Linux key codes plus 8.
constexpr std::uint32_t X_KEYCODE_OFFSET = 8;

} // namespace

XwaylandKeyPresser::XwaylandKeyPresser(const std::string& display_name, SendKey send, AddKey add_key)
    : send_(std::move(send)), add_key_(std::move(add_key)), keymap_(std::make_unique<X11KeyboardMap>()) {
    xwayland_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (xwayland_ == nullptr)
        throw SynthesisError(std::string("impossible de se connecter à Xwayland « ") +
                             XDisplayName(display_name.c_str()) + " », qui donne la disposition du clavier");
    install_x11_error_handlers();
    if (!keymap_->attach(xwayland_)) {
        keymap_.reset();
        XCloseDisplay(xwayland_);
        throw SynthesisError("Xwayland n'offre pas l'extension XKEYBOARD");
    }
    // Xwayland hears of the keyboard's state only while one of its windows has the focus.
    keymap_->follow_sent_keys_only();
}

XwaylandKeyPresser::~XwaylandKeyPresser() {
    keymap_.reset();
    XCloseDisplay(xwayland_);
}

void XwaylandKeyPresser::key(const Key& key, bool down) {
    unsigned long keysym = keysym_of(key);
    if (keysym == NoSymbol)
        throw SynthesisError("touche sans équivalent sous X11 : " + key_name(key));
    keymap_->refresh_if_changed();
    if (down)
        press(key, keysym);
    else
        release(key, keysym);
}

bool XwaylandKeyPresser::same_key(const Key& a, const Key& b) {
    if (a == b)
        return true;
    auto ka = held_or_found(a), kb = held_or_found(b);
    return ka && kb && *ka == *kb;
}

void XwaylandKeyPresser::send_key(std::uint8_t keycode, bool down) {
    send_(keycode - X_KEYCODE_OFFSET, down);
    keymap_->sent_key(keycode, down, 0);
}

void XwaylandKeyPresser::press(const Key& key, unsigned long keysym) {
    if (acts_on_server(static_cast<std::uint32_t>(keysym)))
        throw RefusedKeyError("touche refusée, elle agirait sur la session : " + key_name(key));
    // Any other key is a key of its own: the recording holds whatever modifiers go with it.
    std::optional<KeyStroke> stroke;
    // A symbol that the layout lacks, on a key of the back end's own keymap, where it has one.
    if (std::optional<std::uint32_t> own = add_key_ ? add_key_(static_cast<std::uint32_t>(keysym)) : std::nullopt)
        stroke = KeyStroke{static_cast<std::uint8_t>(*own + X_KEYCODE_OFFSET), {}};
    else if (typed_like_a_character(key))
        stroke = keymap_->stroke_for(keysym);
    else if (auto keycode = keymap_->keycode_for(keysym))
        stroke = KeyStroke{*keycode, {}};
    // Where the compositor's layout cannot be changed by a client, a symbol it lacks cannot be typed.
    if (!stroke)
        throw SynthesisError("la disposition du clavier n'a pas de touche pour " + key_name(key));
    if (keymap_->press_acts_on_server(*stroke))
        throw RefusedKeyError("touche refusée, elle agirait sur la session : " + key_name(key));
    for (std::uint8_t modifier : stroke->modifier_keys)
        send_key(modifier, true);
    send_key(stroke->keycode, true);
    for (auto it = stroke->modifier_keys.rbegin(); it != stroke->modifier_keys.rend(); ++it)
        send_key(*it, false);
    held_.push_back(HeldKey{key, stroke->keycode});
}

void XwaylandKeyPresser::release(const Key& key, unsigned long keysym) {
    // The key that the press went to, whatever the keymap or the modifiers are now.
    auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == key; });
    std::optional<std::uint8_t> keycode;
    if (held != held_.end())
        keycode = held->keycode;
    else
        keycode = keymap_->keycode_for(keysym);
    if (!keycode)
        return;
    send_key(*keycode, false);
    std::erase_if(held_, [&](const HeldKey& h) { return h.keycode == *keycode; });
}

std::optional<std::uint8_t> XwaylandKeyPresser::held_or_found(const Key& key) {
    for (const HeldKey& h : held_)
        if (h.key == key)
            return h.keycode;
    return keymap_->keycode_for(keysym_of(key));
}

} // namespace mirvane
