// Input synthesis in a sway Wayland session: through the compositor's virtual pointer and
// keyboard, connected for the synthesizer's lifetime (one playback run). Keys are sent as key codes
// of the layout in force, read from the session's Xwayland server, with the modifiers they need, as
// on GNOME; a symbol that the layout lacks gets a key of its own in the keyboard's keymap.
#include "platform/linux/xwayland_key_presser.h"
#include "platform/sway/sway_backend.h"
#include "platform/sway/sway_keymap.h"
#include "platform/sway/wlr_virtual_input.h"

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <memory>

namespace mirvane {
namespace {

// Pointer buttons in MOUSE_BUTTON_MAP order (left, right, middle, x1, x2) as Linux numbers them.
constexpr std::uint32_t LINUX_BUTTONS[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};

class SwaySynthesizer final : public InputSynthesizer {
public:
    explicit SwaySynthesizer(const std::string& display_name)
        : keys_(
              display_name, [this](std::uint32_t keycode, bool down) { send_key(keycode, down); },
              [this](std::uint32_t keysym) { return add_key(keysym); }),
          keymap_(display_name), input_(std::make_unique<WlrVirtualInput>(keymap_.text())) {
        // The locks and group that the layout's keys are pressed for.
        input_->modifiers(keymap_.modifiers());
    }
    ~SwaySynthesizer() override { input_.reset(); }

    void move_to(std::int32_t x, std::int32_t y) override { input_->move_to(x, y); }
    void button(PointerButton button, bool down) override {
        input_->button(LINUX_BUTTONS[static_cast<std::size_t>(button)], down);
    }
    // One frame per wheel step, as a mouse wheel sends them; Wayland's vertical axis points down.
    void scroll(std::int32_t dx, std::int32_t dy) override {
        for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(dy)); ++i)
            input_->wheel_step(0, dy > 0 ? -1 : 1);
        for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(dx)); ++i)
            input_->wheel_step(dx > 0 ? 1 : -1, 0);
    }
    void key(const Key& key, bool down) override { keys_.key(key, down); }
    bool same_key(const Key& a, const Key& b) override { return keys_.same_key(a, b); }
    // Returns once the compositor has performed every event of the run.
    void finish() override { input_->sync(); }
    void on_lost(std::function<void(const std::string& reason)> lost) override { input_->on_closed(std::move(lost)); }

private:
    void send_key(std::uint32_t keycode, bool down) {
        input_->key(keycode, down);
        if (auto modifiers = keymap_.key(keycode, down))
            input_->modifiers(*modifiers);
    }
    std::optional<std::uint32_t> add_key(std::uint32_t keysym) {
        const std::string before = keymap_.text();
        std::optional<std::uint32_t> keycode = keymap_.add_key(keysym);
        if (keymap_.text() != before) {
            input_->set_keymap(keymap_.text());
            input_->modifiers(keymap_.modifiers());
        }
        return keycode;
    }

    XwaylandKeyPresser keys_; // first: the keymaps are read before the connection opens
    SwayKeymap keymap_;
    std::unique_ptr<WlrVirtualInput> input_;
};

} // namespace

std::unique_ptr<InputSynthesizer> make_sway_synthesizer(const std::string& display_name) {
    return std::make_unique<SwaySynthesizer>(display_name);
}

} // namespace mirvane
