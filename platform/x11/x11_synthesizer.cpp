// Input synthesis with XTest on a connection of the synthesizer's own.
#include "engine/key_codes.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard_map.h"
#include "platform/x11/x11_keysyms.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace mirvane {
namespace {

// Pointer buttons in MOUSE_BUTTON_MAP order (left, right, middle, x1, x2) as X numbers them.
constexpr unsigned X_BUTTONS[] = {1, 3, 2, 8, 9};
constexpr unsigned WHEEL_UP = 4, WHEEL_DOWN = 5, WHEEL_LEFT = 6, WHEEL_RIGHT = 7;

// A keycode borrowed to type a character that the layout lacks must keep its character until the
// applications have read the key events: they look the mapping up when they handle an event, not
// when it was sent. This long after its last use, it is given back: by a thread of the
// synthesizer's own once a run has finished, so that the run's end does not wait for it.
constexpr std::chrono::milliseconds BORROW_SETTLE{200};

using SteadyTime = std::chrono::steady_clock::time_point;

// The wire form of a position is 16 bits; the server holds it to the screen.
int to_wire(std::int32_t v) {
    return std::clamp<std::int32_t>(v, -32768, 32767);
}

// Every call takes mutex_ for the display, the keymap and the key lists, and so does the restorer
// thread, which gives borrowed keycodes back once a finished run's keys have settled.
class X11Synthesizer final : public InputSynthesizer {
public:
    explicit X11Synthesizer(Display* display) : display_(display) {}

    ~X11Synthesizer() override {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        if (restorer_.joinable())
            restorer_.join();
        give_back_borrowed(true);
        XCloseDisplay(display_);
    }

    bool attach_keymap() {
        if (!keymap_.attach(display_))
            return false;
        restorer_ = std::thread([this] { restore_when_due(); });
        return true;
    }

    void move_to(std::int32_t x, std::int32_t y) override {
        std::lock_guard lock(mutex_);
        XTestFakeMotionEvent(display_, -1, to_wire(x), to_wire(y), CurrentTime);
        send_requests(display_);
    }

    void button(PointerButton button, bool down) override {
        std::lock_guard lock(mutex_);
        fake_button(X_BUTTONS[static_cast<std::size_t>(button)], down);
    }

    void scroll(std::int32_t dx, std::int32_t dy) override {
        std::lock_guard lock(mutex_);
        click_wheel(dy > 0 ? WHEEL_UP : WHEEL_DOWN, dy);
        click_wheel(dx < 0 ? WHEEL_LEFT : WHEEL_RIGHT, dx);
    }

    void key(const Key& key, bool down) override {
        unsigned long keysym = keysym_of(key);
        if (keysym == NoSymbol)
            throw SynthesisError("touche sans équivalent sous X11 : " + key_name(key));
        std::lock_guard lock(mutex_);
        restore_due_.reset(); // a new run may use what is borrowed
        if (down)
            press(key, keysym);
        else
            release(key, keysym);
    }

    bool same_key(const Key& a, const Key& b) override {
        if (a == b)
            return true;
        std::lock_guard lock(mutex_);
        auto ka = held_or_found(a), kb = held_or_found(b);
        return ka && kb && *ka == *kb;
    }

    void finish_now() override {
        std::lock_guard lock(mutex_);
        XSync(display_, False);
        restore_due_.reset();
        give_back_borrowed(true);
    }

    void finish() override {
        {
            std::lock_guard lock(mutex_);
            XSync(display_, False);
            if (borrowed_.empty())
                return;
            restore_due_ = last_borrowed_use() + BORROW_SETTLE;
        }
        wake_.notify_all();
    }

private:
    struct HeldKey {
        Key key;
        std::uint8_t keycode;
    };
    struct Borrowed {
        std::uint8_t keycode;
        unsigned long keysym;
        std::chrono::steady_clock::time_point last_used;
    };

    void fake_key(std::uint8_t keycode, bool down) {
        keymap_.sent_key(keycode, down, NextRequest(display_));
        XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
        send_requests(display_);
    }

    void fake_button(unsigned number, bool down) {
        XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        send_requests(display_);
    }

    void click_wheel(unsigned number, std::int32_t amount) {
        std::uint32_t steps = amount < 0 ? 0u - static_cast<std::uint32_t>(amount) : static_cast<std::uint32_t>(amount);
        for (std::uint32_t i = 0; i < steps; ++i) {
            fake_button(number, true);
            fake_button(number, false);
        }
    }

    void press(const Key& key, unsigned long keysym) {
        if (acts_on_server(static_cast<std::uint32_t>(keysym)))
            throw RefusedKeyError("touche refusée, elle agirait sur le serveur X : " + key_name(key));
        keymap_.refresh_if_changed();
        // Any other key is a key of its own: the recording holds whatever modifiers go with it.
        std::optional<KeyStroke> stroke;
        if (typed_like_a_character(key)) {
            stroke = keymap_.stroke_for(keysym);
        } else if (auto keycode = keymap_.keycode_for(keysym)) {
            stroke = KeyStroke{*keycode, {}};
        }
        if (!stroke)
            stroke = borrow_for(keysym);
        if (!stroke)
            throw SynthesisError("aucune touche libre pour taper " + key_name(key));
        if (keymap_.press_acts_on_server(*stroke))
            throw RefusedKeyError("touche refusée, elle agirait sur le serveur X : " + key_name(key));
        for (std::uint8_t modifier : stroke->modifier_keys)
            fake_key(modifier, true);
        fake_key(stroke->keycode, true);
        for (auto it = stroke->modifier_keys.rbegin(); it != stroke->modifier_keys.rend(); ++it)
            fake_key(*it, false);
        held_.push_back(HeldKey{key, stroke->keycode});
        touch_borrowed(stroke->keycode);
    }

    void release(const Key& key, unsigned long keysym) {
        // The key that the press went to, whatever the keymap or the modifiers are now.
        auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == key; });
        std::optional<std::uint8_t> keycode;
        if (held != held_.end()) {
            keycode = held->keycode;
        } else {
            keymap_.refresh_if_changed();
            keycode = keymap_.keycode_for(keysym);
            if (keycode)
                held =
                    std::find_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.keycode == *keycode; });
        }
        if (!keycode)
            return;
        fake_key(*keycode, false);
        touch_borrowed(*keycode);
        held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.keycode == *keycode; }),
                    held_.end());
    }

    std::optional<std::uint8_t> held_or_found(const Key& key) {
        for (const HeldKey& h : held_)
            if (h.key == key)
                return h.keycode;
        return keymap_.keycode_for(keysym_of(key));
    }

    // Maps `keysym` onto a spare keycode (or one borrowed earlier, least recently used and not
    // held) until the run has finished, and says how to type it there.
    std::optional<KeyStroke> borrow_for(unsigned long keysym) {
        std::optional<std::uint8_t> keycode;
        for (std::uint8_t spare : keymap_.spare_keycodes()) {
            bool taken =
                std::any_of(borrowed_.begin(), borrowed_.end(), [&](const Borrowed& b) { return b.keycode == spare; });
            if (!taken) {
                keycode = spare;
                break;
            }
        }
        std::optional<std::ptrdiff_t> reused; // the index in borrowed_ of the keycode taken over
        if (!keycode) {
            auto oldest = borrowed_.end();
            for (auto it = borrowed_.begin(); it != borrowed_.end(); ++it) {
                bool held =
                    std::any_of(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.keycode == it->keycode; });
                if (!held && (oldest == borrowed_.end() || it->last_used < oldest->last_used))
                    oldest = it;
            }
            if (oldest == borrowed_.end())
                return std::nullopt;
            keycode = oldest->keycode;
            reused = oldest - borrowed_.begin();
        }
        KeySym symbols[2] = {keysym, keysym};
        X11ErrorTrap trap(display_);
        XChangeKeyboardMapping(display_, *keycode, 2, symbols, 1);
        if (auto error = trap.first_error())
            throw SynthesisError("le serveur X a refusé de changer la table du clavier : " + *error);
        // A keycode taken from an older borrowing leaves the list only once it is mapped anew: a
        // refused change leaves it borrowed, and given back later.
        if (reused)
            borrowed_.erase(borrowed_.begin() + *reused);
        borrowed_.push_back(Borrowed{*keycode, keysym, std::chrono::steady_clock::now()});
        keymap_.reread();
        return keymap_.stroke_for(keysym);
    }

    void touch_borrowed(std::uint8_t keycode) {
        for (Borrowed& b : borrowed_)
            if (b.keycode == keycode)
                b.last_used = std::chrono::steady_clock::now();
    }

    SteadyTime last_borrowed_use() const {
        SteadyTime last{};
        for (const Borrowed& b : borrowed_)
            last = std::max(last, b.last_used);
        return last;
    }

    // The restorer thread: gives the borrowed keycodes back once a finished run's are due, unless
    // a new run has started using them in the meantime.
    void restore_when_due() {
        std::unique_lock lock(mutex_);
        while (!closing_) {
            if (!restore_due_) {
                wake_.wait(lock);
            } else if (std::chrono::steady_clock::now() < *restore_due_) {
                wake_.wait_until(lock, *restore_due_);
            } else {
                restore_due_.reset();
                give_back_borrowed(false);
            }
        }
    }

    // Maps the borrowed keycodes that are not held back to no symbol, after waiting for them to
    // settle when `wait` (at the end, with no other thread left); the caller owns the display.
    void give_back_borrowed(bool wait) {
        if (borrowed_.empty())
            return;
        if (wait)
            std::this_thread::sleep_until(last_borrowed_use() + BORROW_SETTLE);
        auto is_held = [&](const Borrowed& b) {
            return std::any_of(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.keycode == b.keycode; });
        };
        // A keymap loaded since (another layout) has replaced the borrowed mapping: leave it be.
        keymap_.refresh_if_changed();
        for (const Borrowed& b : borrowed_) {
            if (is_held(b) || keymap_.keysym_at(b.keycode) != b.keysym)
                continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, b.keycode, 1, &none, 1);
        }
        std::erase_if(borrowed_, [&](const Borrowed& b) { return !is_held(b); });
        XSync(display_, False);
        keymap_.reread();
    }

    Display* display_;
    std::mutex mutex_;
    X11KeyboardMap keymap_;
    std::vector<HeldKey> held_;      // keys this synthesizer pressed and has not released
    std::vector<Borrowed> borrowed_; // spare keycodes mapped for symbols the layout lacks
    std::optional<SteadyTime> restore_due_;
    bool closing_ = false;
    std::condition_variable wake_;
    std::thread restorer_; // last: started once the rest is ready, joined first
};

} // namespace

std::unique_ptr<InputSynthesizer> make_x11_synthesizer(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr)
        throw SynthesisError(std::string("impossible de se connecter à l'affichage X « ") +
                             XDisplayName(display_name.c_str()) + " »");
    install_x11_error_handlers();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display);
        throw SynthesisError("le serveur X n'offre pas l'extension XTEST");
    }
    auto synthesizer = std::make_unique<X11Synthesizer>(display);
    if (!synthesizer->attach_keymap())
        throw SynthesisError("le serveur X n'offre pas l'extension XKEYBOARD");
    return synthesizer;
}

} // namespace mirvane
