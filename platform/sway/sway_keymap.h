// The keymap that the virtual keyboard types with: the layout in force, read from the session's
// Xwayland server (which follows the compositor's), and keys of its own for the symbols that the
// layout lacks, on key codes that the layout leaves without symbols. There are few of those (18 on
// a US layout): once all are taken, the one used longest ago and not held goes to the new symbol.
// It also follows the keyboard's state from the keys sent, for the modifiers that go with them.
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
    using Modifiers = WlrVirtualInput::Modifiers;

    // Reads the layout of `display_name` (empty: DISPLAY), with the locks and group that Xwayland
    // has for it (modifiers() then says them: they are to be sent with the keymap). Throws
    // SynthesisError with a French reason when Xwayland cannot be reached or its keymap read.
    explicit SwayKeymap(const std::string& display_name);
    ~SwayKeymap();
    SwayKeymap(const SwayKeymap&) = delete;
    SwayKeymap& operator=(const SwayKeymap&) = delete;

    // The keymap as the compositor takes it.
    const std::string& text() const { return text_; }
    // For a symbol that the layout's group in force lacks, a Linux key code that types it without
    // modifiers on a key of its own, given to it now if need be (text() then changes); nothing for
    // a symbol that the group has. Throws SynthesisError when every key that could be given is held.
    std::optional<std::uint32_t> add_key(std::uint32_t keysym);
    // Counts the key event sent for `keycode` (a Linux key code) in the keyboard's state; returns
    // the modifiers when the event changed them.
    std::optional<Modifiers> key(std::uint32_t keycode, bool down);
    // The keyboard's modifiers now, which a new keymap keeps (the compositor's own state starts
    // again from the keys held: they are to be sent with it).
    Modifiers modifiers() const;

private:
    struct AddedKey {
        std::uint32_t xkb_keycode;
        std::uint32_t keysym = 0; // 0: not given yet
        std::uint64_t last_use = 0;
    };

    void compile(std::string text); // makes it the keymap, keeping the keys held; throws SynthesisError
    std::string with_added_keys() const;

    xkb_context* context_ = nullptr;
    std::string layout_; // the layout's own text
    std::string text_;   // with the added keys
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::vector<std::vector<std::uint32_t>> group_keysyms_; // every symbol of each group of the layout, sorted
    std::vector<std::string> names_;                        // of the layout's key codes, "" where it has none
    std::vector<AddedKey> added_;     // the key codes without symbols in the layout, from the top down
    std::uint64_t uses_ = 0;          // of the added keys, to tell the one used longest ago
    std::vector<std::uint32_t> held_; // XKB key codes
};

} // namespace mirvane
