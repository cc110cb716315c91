// The keymap that the virtual keyboard types with: the layout in force, read from the session's
// Xwayland server (which follows the compositor's), and keys of its own for the symbols that the
// layout lacks, on key codes that the layout leaves without symbols. It also follows the keyboard's
// state from the keys sent, for the modifiers that go with them.
#pragma once

#include "platform/sway/wlr_virtual_input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mirvane {

class SwayKeymap {
public:
    // Reads the layout of `display_name` (empty: DISPLAY). Throws SynthesisError with a French
    // reason when Xwayland cannot be reached or its keymap read.
    explicit SwayKeymap(const std::string& display_name);
    ~SwayKeymap();
    SwayKeymap(const SwayKeymap&) = delete;
    SwayKeymap& operator=(const SwayKeymap&) = delete;

    // The keymap as the compositor takes it.
    const std::string& text() const { return text_; }
    // A Linux key code that types `keysym` without modifiers on a key added for it (text() then
    // changes), or the one already added; nothing when no key code is free.
    std::optional<std::uint32_t> add_key(std::uint32_t keysym);
    // Counts the key event sent for `keycode` (a Linux key code) in the keyboard's state; returns
    // the modifiers when the event changed them.
    std::optional<WlrVirtualInput::Modifiers> key(std::uint32_t keycode, bool down);

private:
    struct AddedKey {
        std::uint32_t xkb_keycode;
        std::uint32_t keysym;
        bool named; // the layout already has a name for the key code
    };

    void compile(std::string text); // makes it the keymap, keeping the keys held; throws SynthesisError

    xkb_context* context_ = nullptr;
    std::string layout_; // the layout's own text
    std::string text_;   // with the added keys
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::vector<AddedKey> added_;
    std::vector<std::uint32_t> held_; // XKB key codes
};

// `layout` (a keymap in XKB's text form) with `entries` added at the end of its section `section`
// ("xkb_keycodes", "xkb_symbols"), or `layout` itself when it has no such section.
std::string with_section_entries(const std::string& layout, const std::string& section, const std::string& entries);

} // namespace mirvane
