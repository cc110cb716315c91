// Input synthesis in a GNOME Wayland session: through Mutter's remote desktop session, open for
// the synthesizer's lifetime (one playback run). Keys are sent as key codes of the layout in
// force, read from the session's Xwayland server, with the modifiers they need, as on X11.
#include "platform/gnome/gnome_backend.h"
#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/linux/xwayland_key_presser.h"

#include <cstdlib>
#include <linux/input-event-codes.h>

namespace mirvane {
namespace {

// Pointer buttons in MOUSE_BUTTON_MAP order (left, right, middle, x1, x2) as Linux numbers them.
constexpr std::uint32_t LINUX_BUTTONS[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
constexpr std::uint32_t VERTICAL = 0, HORIZONTAL = 1;

class GnomeSynthesizer final : public InputSynthesizer {
public:
    GnomeSynthesizer(const std::string& display_name, std::size_t max_calls_in_flight)
        : keys_(display_name, [this](std::uint32_t keycode, bool down) { session_->key(keycode, down); }),
          session_(std::make_unique<MutterRemoteDesktop>(max_calls_in_flight)) {}
    ~GnomeSynthesizer() override { session_.reset(); }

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

    void key(const Key& key, bool down) override { keys_.key(key, down); }
    bool same_key(const Key& a, const Key& b) override { return keys_.same_key(a, b); }

    // Returns once Mutter has handled every call of the run.
    void finish() override { session_->flush(); }

    void on_lost(std::function<void(const std::string& reason)> lost) override { session_->on_closed(std::move(lost)); }

private:
    XwaylandKeyPresser keys_; // first: the keymap is read before the session opens
    std::unique_ptr<MutterRemoteDesktop> session_;
};

} // namespace

std::unique_ptr<InputSynthesizer> make_gnome_synthesizer(const std::string& display_name,
                                                         std::size_t max_calls_in_flight) {
    return std::make_unique<GnomeSynthesizer>(display_name, max_calls_in_flight);
}

} // namespace mirvane
