#include "engine/keysym_names.h"

#include "engine/keys.h"

#include <cstdio>

#ifdef MIRVANE_HAVE_XKBCOMMON
#include <xkbcommon/xkbcommon.h>
#endif

namespace mirvane {
namespace {

std::string hex_name(std::uint32_t keysym) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(keysym));
    return text;
}

} // namespace

#ifdef MIRVANE_HAVE_XKBCOMMON

std::string keysym_name(std::uint32_t keysym) {
    char name[64];
    int length = xkb_keysym_get_name(keysym, name, sizeof name);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof name)
        return hex_name(keysym);
    return std::string(name, static_cast<std::size_t>(length));
}

std::optional<std::uint32_t> keysym_from_name(std::string_view name) {
    xkb_keysym_t keysym = xkb_keysym_from_name(std::string(name).c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return keysym;
}

bool keysym_types_text(std::uint32_t keysym) {
    return is_printable_character(xkb_keysym_to_utf32(keysym));
}

#else

std::string keysym_name(std::uint32_t keysym) {
    return hex_name(keysym);
}

std::optional<std::uint32_t> keysym_from_name(std::string_view) {
    return std::nullopt;
}

bool keysym_types_text(std::uint32_t) {
    return false;
}

#endif

} // namespace mirvane
