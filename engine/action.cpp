#include "engine/action.h"

#include "engine/packed_object.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace mirvane {
namespace {

constexpr std::array<std::string_view, 6> TYPE_NAMES{"mouse_move",   "mouse_press", "mouse_release",
                                                     "mouse_scroll", "key_press",   "key_release"};

// Tags of the compact form's key.
constexpr std::uint8_t KEY_NULL = 0, KEY_CHARACTER = 1, KEY_SPECIAL = 2, KEY_SYMBOL = 3;
// Tags of the compact form's button.
constexpr std::uint8_t BUTTON_KNOWN = 0, BUTTON_OTHER = 1;

constexpr std::string_view BUTTON_PREFIX = "button";

bool is_key_type(ActionType t) {
    return t == ActionType::KeyPress || t == ActionType::KeyRelease;
}
bool is_button_type(ActionType t) {
    return t == ActionType::MousePress || t == ActionType::MouseRelease;
}

// The members that follow "delay" and "type" in a record of this type.
std::vector<std::string_view> members_after_type(ActionType t) {
    switch (t) {
    case ActionType::MouseMove:
        return {"x", "y"};
    case ActionType::MousePress:
    case ActionType::MouseRelease:
        return {"x", "y", "button"};
    case ActionType::MouseScroll:
        return {"x", "y", "dx", "dy"};
    case ActionType::KeyPress:
    case ActionType::KeyRelease:
        return {"key"};
    }
    return {};
}

std::optional<std::int32_t> as_int32(const Value& v) {
    if (!v.is_integer())
        return std::nullopt;
    std::int64_t i = v.as_integer();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(i);
}

std::optional<ButtonName> button_from_text(const Value& v) {
    if (auto known = lookup_button(v))
        return ButtonName::of(*known);
    if (!v.is_string())
        return std::nullopt;
    std::string_view text = v.as_string();
    if (!text.starts_with(BUTTON_PREFIX))
        return std::nullopt;
    std::string_view digits = text.substr(BUTTON_PREFIX.size());
    std::uint32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    ButtonName name = ButtonName::other(number);
    if (!(name.text() == v)) // leading zeros, signs: keep such a text as it stands
        return std::nullopt;
    return name;
}

} // namespace

// The block: its count of users and the packed members' length, then the packed members.
struct GenericMembers::Block {
    std::atomic<std::uint32_t> users{1};
    std::uint32_t size = 0;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

GenericMembers::GenericMembers(const Object& members) {
    if (members.empty())
        return;
    std::string packed;
    pack_object(members, packed);
    if (packed.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    void* memory = ::operator new(sizeof(Block) + packed.size());
    block_ = new (memory) Block;
    block_->size = static_cast<std::uint32_t>(packed.size());
    std::memcpy(block_->bytes(), packed.data(), packed.size());
}

GenericMembers::GenericMembers(const GenericMembers& other) noexcept : block_(other.block_) {
    if (block_ != nullptr)
        block_->users.fetch_add(1, std::memory_order_relaxed);
}

GenericMembers::~GenericMembers() {
    if (block_ == nullptr || block_->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    block_->~Block();
    ::operator delete(block_);
}

Object GenericMembers::members() const {
    if (block_ == nullptr)
        return {};
    return unpack_object(std::string_view(block_->bytes(), block_->size));
}

Object GenericMembers::scalar_members(std::span<const std::string_view> names) const {
    if (block_ == nullptr)
        return {};
    return unpack_scalar_members(std::string_view(block_->bytes(), block_->size), names);
}

std::string_view action_type_name(ActionType type) {
    return TYPE_NAMES.at(static_cast<std::size_t>(type));
}

std::optional<ActionType> action_type_from_name(std::string_view name) {
    for (std::size_t i = 0; i < TYPE_NAMES.size(); ++i)
        if (TYPE_NAMES[i] == name)
            return static_cast<ActionType>(i);
    return std::nullopt;
}

std::optional<PointerButton> lookup_button(const Value& name) {
    if (!name.is_string())
        return std::nullopt;
    for (const auto& [text, button] : MOUSE_BUTTON_MAP)
        if (text == name.as_string())
            return button;
    return std::nullopt;
}

Value ButtonName::text() const {
    if (known) {
        for (const auto& [text, button] : MOUSE_BUTTON_MAP)
            if (button == *known)
                return Value(std::string(text));
    }
    return Value(std::string(BUTTON_PREFIX) + std::to_string(number));
}

Action Action::mouse_move(double delay, std::int32_t x, std::int32_t y) {
    Action a;
    a.form_ = Compact{delay, x, y, 0, 0, 0, ActionType::MouseMove, 0};
    return a;
}

Action Action::mouse_button(bool pressed, double delay, std::int32_t x, std::int32_t y, ButtonName button) {
    Action a;
    Compact c{delay, x, y, 0, 0, 0, pressed ? ActionType::MousePress : ActionType::MouseRelease, 0};
    if (button.known) {
        c.tag = BUTTON_KNOWN;
        c.code = static_cast<std::uint32_t>(*button.known);
    } else {
        c.tag = BUTTON_OTHER;
        c.code = button.number;
    }
    a.form_ = c;
    return a;
}

Action Action::mouse_scroll(double delay, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
    Action a;
    a.form_ = Compact{delay, x, y, dx, dy, 0, ActionType::MouseScroll, 0};
    return a;
}

Action Action::key(bool pressed, double delay, const Key& key) {
    Action a;
    Compact c{delay, 0, 0, 0, 0, 0, pressed ? ActionType::KeyPress : ActionType::KeyRelease, KEY_NULL};
    if (key.kind == Key::Kind::Special) {
        c.tag = KEY_SPECIAL;
        c.code = static_cast<std::uint32_t>(key.special);
    } else if (key.kind == Key::Kind::Symbol) {
        c.tag = KEY_SYMBOL;
        c.code = key.keysym;
    } else if (key.character != 0) {
        c.tag = KEY_CHARACTER;
        c.code = key.character;
    }
    a.form_ = c;
    return a;
}

Key Action::compact_key() const {
    const Compact& c = compact();
    if (c.tag == KEY_SPECIAL)
        return Key::of(static_cast<SpecialKey>(c.code));
    if (c.tag == KEY_SYMBOL)
        return Key::of_symbol(c.code);
    return Key::of_char(c.tag == KEY_CHARACTER ? c.code : 0);
}

Value Action::compact_key_value() const {
    return key_text(compact_key());
}

ButtonName Action::compact_button() const {
    const Compact& c = compact();
    if (c.tag == BUTTON_KNOWN)
        return ButtonName::of(static_cast<PointerButton>(c.code));
    return ButtonName::other(c.code);
}

Action Action::from_object(Object members) {
    auto generic = [&] {
        Action a;
        a.form_ = GenericMembers(members);
        return a;
    };
    if (members.size() < 2 || members[0].first != "delay" || !members[0].second.is_double() ||
        members[1].first != "type" || !members[1].second.is_string())
        return generic();
    auto type = action_type_from_name(members[1].second.as_string());
    if (!type)
        return generic();
    auto names = members_after_type(*type);
    if (members.size() != 2 + names.size())
        return generic();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (members[2 + i].first != names[i])
            return generic();

    double delay = members[0].second.as_double();
    if (is_key_type(*type)) {
        const Value& text = members[2].second;
        Key key = Key::of_char(0);
        if (!text.is_null()) {
            auto parsed = parse_key(text);
            if (!parsed || !(key_text(*parsed) == text))
                return generic();
            key = *parsed;
        }
        return Action::key(*type == ActionType::KeyPress, delay, key);
    }
    auto x = as_int32(members[2].second), y = as_int32(members[3].second);
    if (!x || !y)
        return generic();
    if (is_button_type(*type)) {
        auto button = button_from_text(members[4].second);
        if (!button)
            return generic();
        return mouse_button(*type == ActionType::MousePress, delay, *x, *y, *button);
    }
    if (*type == ActionType::MouseScroll) {
        auto dx = as_int32(members[4].second), dy = as_int32(members[5].second);
        if (!dx || !dy)
            return generic();
        return mouse_scroll(delay, *x, *y, *dx, *dy);
    }
    return mouse_move(delay, *x, *y);
}

Object Action::to_object() const {
    if (!is_compact())
        return generic();
    const Compact& c = compact();
    Object o;
    o.reserve(6);
    o.emplace_back("delay", Value(c.delay));
    o.emplace_back("type", Value(std::string(action_type_name(c.type))));
    if (is_key_type(c.type)) {
        o.emplace_back("key", compact_key_value());
        return o;
    }
    o.emplace_back("x", Value(std::int64_t{c.x}));
    o.emplace_back("y", Value(std::int64_t{c.y}));
    if (is_button_type(c.type)) {
        o.emplace_back("button", compact_button().text());
    } else if (c.type == ActionType::MouseScroll) {
        o.emplace_back("dx", Value(std::int64_t{c.dx}));
        o.emplace_back("dy", Value(std::int64_t{c.dy}));
    }
    return o;
}

} // namespace mirvane
