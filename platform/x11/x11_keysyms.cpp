#include "platform/x11/x11_keysyms.h"

#include "engine/key_codes.h"

#include <X11/X.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace mirvane {

unsigned long keysym_of(const Key& key) {
    unsigned long keysym = NoSymbol;
    switch (key.kind) {
    case Key::Kind::Special:
        keysym = special_key_keysym(key.special);
        break;
    case Key::Kind::Symbol:
        keysym = key.keysym;
        break;
    case Key::Kind::Character:
        keysym = key.character == 0 ? NoSymbol : xkb_utf32_to_keysym(key.character);
        break;
    }
    return keysym == XK_VoidSymbol ? NoSymbol : keysym;
}

std::string key_name(const Key& key) {
    Value text = key_text(key);
    return text.is_string() ? text.as_string() : "?";
}

bool typed_like_a_character(const Key& key) {
    return key.kind == Key::Kind::Character || (key.kind == Key::Kind::Special && is_dead_key(key.special));
}

} // namespace mirvane
