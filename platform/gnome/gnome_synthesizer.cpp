// Input synthesis in a GNOME Wayland session: through Mutter's remote desktop session, open for
// the synthesizer's lifetime (one playback run). Keys are sent as key codes of the layout in
// force, read from the session's Xwayland server, with the modifiers they need, as on X11.
#include "platform/gnome/gnome_backend.h"
#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard_map.h"
#include "platform/x11/x11_keysyms.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <linux/input-event-codes.h>
#include <optional>
#include <vector>

namespace mirvane {
namespace {

// Pointer buttons in MOUSE_BUTTON_MAP order (left, right, middle, x1, x2) as Linux numbers them.
constexpr std::uint32_t LINUX_BUTTONS[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
constexpr std::uint32_t VERTICAL = 0, HORIZONTAL = 1;
// X keycodes are Linux key codes plus 8.
constexpr std::uint32_t X_KEYCODE_OFFSET = 8;

class GnomeSynthesizer final : public InputSynthesizer {
public:
    GnomeSynthesizer(Display* xwayland, std::unique_ptr<MutterRemoteDesktop> session)
        : xwayland_(xwayland), session_(std::move(session)) {}
    ~GnomeSynthesizer() override {
        session_.reset();
        XCloseDisplay(xwayland_);
    }

    bool attach_keymap() {
        if (!keymap_.attach(xwayland_))
            return false;
        // Xwayland hears of the keyboard's state only while one of its windows has the focus.
        keymap_.follow_sent_keys_only();
        return true;
    }

    void move_to(std::int32_t x, std::int32_t y) override { session_->move_to(x, y); }

    void button(PointerButton button, bool down) override {
        session_->button(LINUX_BUTTONS[static_cast<std::size_t>(button)], down);
    }

    void scroll(std::int32_t dx, std::int32_t dy) override {
        // Mutter takes one wheel step per call.
        for (std::int32_t i = 0; i < std::abs(static_cast<std::int64_t>(dy)); ++i)
            session_->wheel_step(VERTICAL, dy > 0 ? -1 : 1);
        for (std::int32_t i = 0; i < std::abs(static_cast<std::int64_t>(dx)); ++i)
            session_->wheel_step(HORIZONTAL, dx > 0 ? 1 : -1);
    }

    void key(const Key& key, bool down) override {
        unsigned long keysym = keysym_of(key);
        if (keysym == NoSymbol)
            throw SynthesisError("touche sans équivalent sous X11 : " + key_name(key));
        keymap_.refresh_if_changed();
        if (down)
            press(key, keysym);
        else
            release(key, keysym);
    }

    bool same_key(const Key& a, const Key& b) override {
        if (a == b)
            return true;
        auto ka = held_or_found(a), kb = held_or_found(b);
        return ka && kb && *ka == *kb;
    }

    // Returns once Mutter has handled every call of the run.
    void finish() override { session_->flush(); }

    void on_lost(std::function<void(const std::string& reason)> lost) override { session_->on_closed(std::move(lost)); }

private:
    struct HeldKey {
        Key key;
        std::uint8_t keycode;
    };

    void send_key(std::uint8_t keycode, bool down) {
        session_->key(keycode - X_KEYCODE_OFFSET, down);
        keymap_.sent_key(keycode, down, 0);
    }

    void press(const Key& key, unsigned long keysym) {
        if (acts_on_server(static_cast<std::uint32_t>(keysym)))
            throw RefusedKeyError("touche refusée, elle agirait sur la session : " + key_name(key));
        // Any other key is a key of its own: the recording holds whatever modifiers go with it.
        std::optional<KeyStroke> stroke;
        if (typed_like_a_character(key)) {
            stroke = keymap_.stroke_for(keysym);
        } else if (auto keycode = keymap_.keycode_for(keysym)) {
            stroke = KeyStroke{*keycode, {}};
        }
        // GNOME's layout cannot be changed by a client: a symbol it lacks cannot be typed.
        if (!stroke)
            throw SynthesisError("la disposition du clavier n'a pas de touche pour " + key_name(key));
        if (keymap_.press_acts_on_server(*stroke))
            throw RefusedKeyError("touche refusée, elle agirait sur la session : " + key_name(key));
        for (std::uint8_t modifier : stroke->modifier_keys)
            send_key(modifier, true);
        send_key(stroke->keycode, true);
        for (auto it = stroke->modifier_keys.rbegin(); it != stroke->modifier_keys.rend(); ++it)
            send_key(*it, false);
        held_.push_back(HeldKey{key, stroke->keycode});
    }

    void release(const Key& key, unsigned long keysym) {
        // The key that the press went to, whatever the keymap or the modifiers are now.
        auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == key; });
        std::optional<std::uint8_t> keycode;
        if (held != held_.end())
            keycode = held->keycode;
        else
            keycode = keymap_.keycode_for(keysym);
        if (!keycode)
            return;
        send_key(*keycode, false);
        std::erase_if(held_, [&](const HeldKey& h) { return h.keycode == *keycode; });
    }

    std::optional<std::uint8_t> held_or_found(const Key& key) {
        for (const HeldKey& h : held_)
            if (h.key == key)
                return h.keycode;
        return keymap_.keycode_for(keysym_of(key));
    }

    Display* xwayland_; // the keymap's connection
    std::unique_ptr<MutterRemoteDesktop> session_;
    X11KeyboardMap keymap_;
    std::vector<HeldKey> held_; // keys this synthesizer pressed and has not released
};

} // namespace

std::unique_ptr<InputSynthesizer> make_gnome_synthesizer(const std::string& display_name,
                                                         std::size_t max_calls_in_flight) {
    Display* xwayland = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (xwayland == nullptr)
        throw SynthesisError(std::string("impossible de se connecter à Xwayland « ") +
                             XDisplayName(display_name.c_str()) + " », qui donne la disposition du clavier");
    install_x11_error_handlers();
    std::unique_ptr<MutterRemoteDesktop> session;
    try {
        session = std::make_unique<MutterRemoteDesktop>(max_calls_in_flight);
    } catch (...) {
        XCloseDisplay(xwayland);
        throw;
    }
    auto synthesizer = std::make_unique<GnomeSynthesizer>(xwayland, std::move(session));
    if (!synthesizer->attach_keymap())
        throw SynthesisError("Xwayland n'offre pas l'extension XKEYBOARD");
    return synthesizer;
}

} // namespace mirvane
