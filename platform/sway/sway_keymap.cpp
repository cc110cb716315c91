#include "platform/sway/sway_keymap.h"

#include "engine/input_synthesizer.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>

namespace mirvane {
namespace {

// XKB key codes are Linux key codes plus 8.
constexpr std::uint32_t XKB_KEYCODE_OFFSET = 8;

// The key type of the added keys.
constexpr const char* ADDED_KEY_TYPE = "MIRVANE_ONE_SYMBOL";

// The name of an added key that the layout has no name for: four characters at most, as X11's
// keymaps allow (Xwayland takes the keymap too).
std::string added_key_name(std::uint32_t keycode) {
    return "M" + std::to_string(keycode);
}

std::string keysym_name(std::uint32_t keysym) {
    char name[64];
    xkb_keysym_get_name(keysym, name, sizeof name);
    return name;
}

// The layout of Xwayland's core keyboard, in XKB's text form, and the locks and group that
// Xwayland has for it: the layout's own keys are pressed as those say.
struct XwaylandLayout {
    std::string text;
    std::uint32_t locked = 0, group = 0;
};

XwaylandLayout read_xwayland_layout(xkb_context* context, const std::string& display_name) {
    Display* x = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (x == nullptr)
        throw SynthesisError(std::string("impossible de se connecter à Xwayland « ") +
                             XDisplayName(display_name.c_str()) + " », qui donne la disposition du clavier");
    xcb_connection_t* connection = XGetXCBConnection(x);
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device >= 0)
            keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap != nullptr)
            state = xkb_x11_state_new_from_device(keymap, connection, device);
    }
    XCloseDisplay(x);
    char* text = state != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    XwaylandLayout layout;
    if (text != nullptr) {
        layout.text = text;
        layout.locked = xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED);
        layout.group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    }
    std::free(text);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    if (layout.text.empty())
        throw SynthesisError("impossible de lire la disposition du clavier de Xwayland");
    return layout;
}

// `layout` (a keymap in XKB's text form) with `entries` added at the end of its section `section`
// ("xkb_keycodes", "xkb_symbols"...), or `layout` itself when it has no such section.
std::string with_section_entries(const std::string& layout, const std::string& section, const std::string& entries) {
    const std::size_t start = layout.find(section);
    const std::size_t open = start == std::string::npos ? std::string::npos : layout.find('{', start);
    if (open == std::string::npos)
        return layout;
    // The brace that closes the section; names in quotes may hold braces of their own.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < layout.size(); ++i) {
        const char c = layout[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '{')
            ++depth;
        else if (!quoted && c == '}' && --depth == 0)
            return layout.substr(0, i) + entries + layout.substr(i);
    }
    return layout;
}

} // namespace

SwayKeymap::SwayKeymap(const std::string& display_name) : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (context_ == nullptr)
        throw SynthesisError("mémoire insuffisante pour la disposition du clavier");
    try {
        XwaylandLayout layout = read_xwayland_layout(context_, display_name);
        layout_ = std::move(layout.text);
        compile(layout_);
        xkb_state_update_mask(state_, 0, 0, layout.locked, 0, 0, layout.group);
    } catch (...) {
        xkb_context_unref(context_);
        throw;
    }
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap_), last = xkb_keymap_max_keycode(keymap_);
    names_.resize(last + 1);
    group_keysyms_.resize(xkb_keymap_num_layouts(keymap_));
    for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
        if (const char* name = xkb_keymap_key_get_name(keymap_, keycode))
            names_[keycode] = name;
        for (xkb_layout_index_t group = 0; group < group_keysyms_.size(); ++group)
            // A key with fewer groups than the keymap gives its first one in the others.
            for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap_, keycode, group); ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, group, level, &syms);
                group_keysyms_[group].insert(group_keysyms_[group].end(), syms, syms + count);
            }
    }
    for (std::vector<std::uint32_t>& keysyms : group_keysyms_)
        std::sort(keysyms.begin(), keysyms.end());
    // From the top of the range down, where a keyboard's own keys are fewest.
    for (xkb_keycode_t keycode = last; keycode >= first && keycode > XKB_KEYCODE_OFFSET; --keycode)
        if (xkb_keymap_num_layouts_for_key(keymap_, keycode) == 0)
            added_.push_back(AddedKey{keycode});
}

SwayKeymap::~SwayKeymap() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void SwayKeymap::compile(std::string text) {
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        throw SynthesisError("la disposition du clavier de Xwayland est illisible");
    }
    for (std::uint32_t keycode : held_)
        xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
    // The locks (Caps Lock...), latches and layout group as they were.
    if (state_ != nullptr) {
        const Modifiers before = modifiers();
        xkb_state_update_mask(state, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED), before.latched,
                              before.locked, 0, 0, before.group);
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    text_ = std::move(text);
}

std::string SwayKeymap::with_added_keys() const {
    std::string keycodes, symbols;
    for (const AddedKey& key : added_) {
        if (key.keysym == 0)
            continue;
        std::string name = names_[key.xkb_keycode];
        if (name.empty()) {
            name = added_key_name(key.xkb_keycode);
            keycodes += "\t<" + name + "> = " + std::to_string(key.xkb_keycode) + ";\n";
        }
        symbols += "\tkey <" + name + "> { type = \"" + ADDED_KEY_TYPE + "\", [ " + keysym_name(key.keysym) + " ] };\n";
    }
    // A key of one level that Shift and Caps Lock leave as it is: they count as used by it.
    const std::string type =
        std::string("\ttype \"") + ADDED_KEY_TYPE + "\" { modifiers = Shift+Lock; level_name[Level1] = \"Any\"; };\n";
    return with_section_entries(
        with_section_entries(with_section_entries(layout_, "xkb_keycodes", keycodes), "xkb_types", type), "xkb_symbols",
        symbols);
}

std::optional<std::uint32_t> SwayKeymap::add_key(std::uint32_t keysym) {
    const xkb_layout_index_t group = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    if (group < group_keysyms_.size() &&
        std::binary_search(group_keysyms_[group].begin(), group_keysyms_[group].end(), keysym))
        return std::nullopt;
    for (AddedKey& key : added_)
        if (key.keysym == keysym) {
            key.last_use = ++uses_;
            return key.xkb_keycode - XKB_KEYCODE_OFFSET;
        }
    // A key not given yet, else the one used longest ago that is not held.
    AddedKey* chosen = nullptr;
    for (AddedKey& key : added_)
        if (std::find(held_.begin(), held_.end(), key.xkb_keycode) == held_.end() &&
            (chosen == nullptr || key.last_use < chosen->last_use))
            chosen = &key;
    if (chosen == nullptr)
        throw SynthesisError("toutes les touches que Mirvane peut ajouter à la disposition du clavier sont tenues");
    const AddedKey before = *chosen;
    chosen->keysym = keysym;
    chosen->last_use = ++uses_;
    try {
        compile(with_added_keys());
    } catch (...) {
        *chosen = before;
        throw;
    }
    return chosen->xkb_keycode - XKB_KEYCODE_OFFSET;
}

std::optional<SwayKeymap::Modifiers> SwayKeymap::key(std::uint32_t keycode, bool down) {
    const std::uint32_t xkb_keycode = keycode + XKB_KEYCODE_OFFSET;
    std::erase(held_, xkb_keycode);
    if (down)
        held_.push_back(xkb_keycode);
    if (xkb_state_update_key(state_, xkb_keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP) == 0)
        return std::nullopt;
    return modifiers();
}

SwayKeymap::Modifiers SwayKeymap::modifiers() const {
    return Modifiers{xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE)};
}

} // namespace mirvane
