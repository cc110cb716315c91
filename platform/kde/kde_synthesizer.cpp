// Input synthesis in a KDE Plasma Wayland session: through KWin's emulated input server, connected
// for the synthesizer's lifetime (one playback run). Keys are sent as key codes of the layout in
// force, read from the session's Xwayland server, with the modifiers they need, as on GNOME.
#include "platform/kde/kde_backend.h"
#include "platform/kde/kwin_eis.h"
#include "platform/linux/xwayland_key_presser.h"

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <memory>

namespace mirvane {
namespace {

// Pointer buttons in MOUSE_BUTTON_MAP order (left, right, middle, x1, x2) as Linux numbers them.
constexpr std::uint32_t LINUX_BUTTONS[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};

class KdeSynthesizer final : public InputSynthesizer {
public:
    explicit KdeSynthesizer(const std::string& display_name)
        : keys_(display_name, [this](std::uint32_t keycode, bool down) { eis_->key(keycode, down); }),
          eis_(std::make_unique<KwinEis>()) {}
    ~KdeSynthesizer() override { eis_.reset(); }

    void move_to(std::int32_t x, std::int32_t y) override { eis_->move_to(x, y); }
    void button(PointerButton button, bool down) override {
        eis_->button(LINUX_BUTTONS[static_cast<std::size_t>(button)], down);
    }
    // One frame per wheel step, as a mouse wheel sends them; libei's vertical axis points down.
    void scroll(std::int32_t dx, std::int32_t dy) override {
        for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(dy)); ++i)
            eis_->wheel(0, dy > 0 ? -1 : 1);
        for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(dx)); ++i)
            eis_->wheel(dx > 0 ? 1 : -1, 0);
    }
    void key(const Key& key, bool down) override { keys_.key(key, down); }
    bool same_key(const Key& a, const Key& b) override { return keys_.same_key(a, b); }
    // Returns once KWin has performed every event of the run.
    void finish() override { eis_->flush(); }
    void on_lost(std::function<void(const std::string& reason)> lost) override { eis_->on_closed(std::move(lost)); }

private:
    XwaylandKeyPresser keys_; // first: the keymap is read before the connection opens
    std::unique_ptr<KwinEis> eis_;
};

} // namespace

std::unique_ptr<InputSynthesizer> make_kde_synthesizer(const std::string& display_name) {
    return std::make_unique<KdeSynthesizer>(display_name);
}

} // namespace mirvane
