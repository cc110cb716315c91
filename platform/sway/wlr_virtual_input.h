// A connection to a wlroots compositor (sway) that sends pointer and keyboard input to the whole
// session through its virtual devices: a virtual pointer (zwlr_virtual_pointer_v1), placed in
// absolute coordinates over the whole output layout, and a virtual keyboard
// (zwp_virtual_keyboard_v1) that types with a keymap of this program's choosing. The devices live
// exactly as long as this object: the compositor drops them, and what they held, when the
// connection closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace mirvane {

class SocketHangupWatch;

// Whether the Wayland compositor of WAYLAND_DISPLAY offers both virtual devices. Any thread; opens a
// connection of its own.
bool wlr_virtual_input_available();

// Used by one thread at a time, but for on_closed(). Events reach the compositor in the order sent.
class WlrVirtualInput {
public:
    // The keyboard's modifiers and layout, as xkb_state serializes them.
    struct Modifiers {
        std::uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
    };

    // Connects to WAYLAND_DISPLAY, creates both devices and gives the keyboard `keymap` (an XKB
    // keymap in its text form). Throws SynthesisError with a French reason.
    explicit WlrVirtualInput(const std::string& keymap);
    // Lets go of what the devices still hold, then disconnects.
    ~WlrVirtualInput();
    WlrVirtualInput(const WlrVirtualInput&) = delete;
    WlrVirtualInput& operator=(const WlrVirtualInput&) = delete;

    // Each throws SynthesisError once the compositor has ended the connection.
    // A position in the output layout's logical pixels; one outside every output goes to the
    // nearest point of the nearest output.
    void move_to(std::int32_t x, std::int32_t y);
    // `button`: a Linux button code (BTN_LEFT...).
    void button(std::uint32_t button, bool down);
    // One wheel step: `dx` right (> 0) or left, `dy` down (> 0) or up.
    void wheel_step(std::int32_t dx, std::int32_t dy);
    // Replaces the keyboard's keymap; keys held stay held.
    void set_keymap(const std::string& keymap);
    // `keycode`: a Linux key code of the keymap.
    void key(std::uint32_t keycode, bool down);
    void modifiers(const Modifiers& modifiers);
    // Waits until the compositor has performed every event sent so far.
    void sync();

    // Any thread: calls `closed` once the compositor has ended the connection (at once if it has
    // already), with the reason in French, on the watch's thread or the caller's; an empty function
    // calls nothing more, and once this returns the earlier one is not running.
    void on_closed(std::function<void(const std::string& reason)> closed);

private:
    struct Output {
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        std::uint32_t name = 0; // the registry's
        std::int32_t x = 0, y = 0, width = 0, height = 0;
    };

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void global_remove(void* data, wl_registry* registry, std::uint32_t name);
    void add_output(wl_output* output, std::uint32_t name);
    void flush();           // sends what is queued, throws once the connection is gone
    void read_pending();    // what the compositor sent (outputs that changed), without waiting
    void check_connected(); // throws once the connection is gone
    void disconnect();
    void closed_now();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zxdg_output_manager_v1* output_manager_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointer_manager_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboard_manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::uint32_t> held_keys_, held_buttons_; // to let go of on the way out
    std::atomic<bool> closed_{false};                     // set once the compositor has ended the connection
    std::mutex closed_lock_;
    std::function<void(const std::string&)> closed_callback_; // guarded by closed_lock_, run under it
    std::unique_ptr<SocketHangupWatch> watch_;                // of the socket, for the compositor's end of it
};

} // namespace mirvane
