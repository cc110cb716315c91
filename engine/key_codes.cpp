#include "engine/key_codes.h"

namespace mirvane {
namespace {

struct KeysymEntry {
    SpecialKey key;
    std::uint32_t keysym;
};
struct VkEntry {
    SpecialKey key;
    std::uint16_t code;
    bool extended;
};
struct DeadEntry {
    SpecialKey key;
    char32_t spacing[2];
};

// Rows first, in table order, then the aliases: the first entry for a number is what it records as.
// clang-format off
constexpr KeysymEntry KEYSYMS[] = {
#define MIRVANE_KEYSYM_ROW(id, name, keysym, ...) {SpecialKey::id, keysym},
#define MIRVANE_KEYSYM_ALIAS(id, keysym) {SpecialKey::id, keysym},
    MIRVANE_NAMED_KEYS(MIRVANE_KEYSYM_ROW) MIRVANE_DEAD_KEYS(MIRVANE_KEYSYM_ROW)
    MIRVANE_X11_KEYSYM_ALIASES(MIRVANE_KEYSYM_ALIAS)
#undef MIRVANE_KEYSYM_ROW
#undef MIRVANE_KEYSYM_ALIAS
};

constexpr VkEntry VKS[] = {
#define MIRVANE_VK_ROW(id, name, keysym, code, extended) {SpecialKey::id, code, extended},
#define MIRVANE_VK_ALIAS(id, code, extended) {SpecialKey::id, code, extended},
    MIRVANE_NAMED_KEYS(MIRVANE_VK_ROW)
    MIRVANE_WIN_VK_ALIASES(MIRVANE_VK_ALIAS)
#undef MIRVANE_VK_ROW
#undef MIRVANE_VK_ALIAS
};

constexpr DeadEntry DEAD_KEYS[] = {
#define MIRVANE_DEAD_ROW(id, name, keysym, first, second) {SpecialKey::id, {first, second}},
    MIRVANE_DEAD_KEYS(MIRVANE_DEAD_ROW)
#undef MIRVANE_DEAD_ROW
};
// clang-format on

} // namespace

std::uint32_t special_key_keysym(SpecialKey key) {
    for (const KeysymEntry& entry : KEYSYMS)
        if (entry.key == key)
            return entry.keysym;
    return 0;
}

std::optional<SpecialKey> special_key_from_keysym(std::uint32_t keysym) {
    for (const KeysymEntry& entry : KEYSYMS)
        if (entry.keysym == keysym)
            return entry.key;
    return std::nullopt;
}

VirtualKey special_key_vk(SpecialKey key) {
    for (const VkEntry& entry : VKS)
        if (entry.key == key)
            return VirtualKey{entry.code, entry.extended};
    return VirtualKey{};
}

std::optional<SpecialKey> special_key_from_vk(std::uint16_t code, bool extended) {
    const VkEntry* any = nullptr;
    for (const VkEntry& entry : VKS) {
        if (entry.code != code)
            continue;
        if (entry.extended == extended)
            return entry.key;
        if (any == nullptr)
            any = &entry;
    }
    if (any != nullptr)
        return any->key;
    return std::nullopt;
}

std::array<char32_t, 2> dead_key_spacing_characters(SpecialKey key) {
    for (const DeadEntry& entry : DEAD_KEYS)
        if (entry.key == key)
            return {entry.spacing[0], entry.spacing[1]};
    return {0, 0};
}

std::optional<SpecialKey> dead_key_from_spacing_character(char32_t c) {
    if (c == 0)
        return std::nullopt;
    for (const DeadEntry& entry : DEAD_KEYS)
        if (entry.spacing[0] == c || entry.spacing[1] == c)
            return entry.key;
    return std::nullopt;
}

} // namespace mirvane
