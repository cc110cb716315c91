// One action record: a captured input event with the time since the previous record.
//
// A record is an ordered set of named members, as a JSON object. Records the recorder makes, and
// loaded records that have exactly the recorder's shape, are held in a compact form of 40 bytes;
// any other loaded record keeps its members, in file order, as a generic object: one block of
// exactly its members, shared by the copies of the record (nothing at all for an empty object).
// Both forms give the same members back through to_object(), so a loaded record is written back
// as it was read.
#pragma once

#include "engine/keys.h"
#include "engine/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace mirvane {

enum class ActionType : std::uint8_t { MouseMove, MousePress, MouseRelease, MouseScroll, KeyPress, KeyRelease };

// "mouse_move", "mouse_press", ... as written in the "type" member.
std::string_view action_type_name(ActionType type);
std::optional<ActionType> action_type_from_name(std::string_view name);

enum class PointerButton : std::uint8_t { Left, Right, Middle, X1, X2 };

// Button name to pointer button, in this order: left, right, middle, x1, x2.
inline constexpr std::array<std::pair<std::string_view, PointerButton>, 5> MOUSE_BUTTON_MAP{{
    {"left", PointerButton::Left},
    {"right", PointerButton::Right},
    {"middle", PointerButton::Middle},
    {"x1", PointerButton::X1},
    {"x2", PointerButton::X2},
}};

// Exact, case-sensitive lookup in MOUSE_BUTTON_MAP.
std::optional<PointerButton> lookup_button(const Value& name);

// A button as the pointer hook names it: one of MOUSE_BUTTON_MAP, or a further button recorded
// as "button" followed by its number and skipped at replay.
struct ButtonName {
    std::optional<PointerButton> known;
    std::uint32_t number = 0; // when not known
    static ButtonName of(PointerButton b) { return ButtonName{b, 0}; }
    static ButtonName other(std::uint32_t n) { return ButtonName{std::nullopt, n}; }
    Value text() const;
    bool operator==(const ButtonName&) const = default;
};

// The fields of a record in compact form.
struct CompactRecord {
    double delay = 0.0;
    std::int32_t x = 0, y = 0;
    std::int32_t dx = 0, dy = 0; // scroll amounts
    std::uint32_t code = 0;      // key (code point or special key) or button, as `tag` says
    ActionType type = ActionType::MouseMove;
    std::uint8_t tag = 0;
};

// The members of a generic record, packed (engine/packed_object.h) in one block that the copies
// share; no block when there are none. Immutable; copies may be used and dropped on any threads.
class GenericMembers {
public:
    GenericMembers() = default;
    explicit GenericMembers(const Object& members);
    GenericMembers(const GenericMembers& other) noexcept;
    GenericMembers(GenericMembers&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    GenericMembers& operator=(GenericMembers other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~GenericMembers();

    bool is_empty() const { return block_ == nullptr; }
    // The members, unpacked.
    Object members() const;
    // The members named in `names`, scalars unpacked and arrays and objects left empty; the others
    // are passed over unread (unpack_scalar_members).
    Object scalar_members(std::span<const std::string_view> names) const;

private:
    struct Block;
    Block* block_ = nullptr;
};

class Action {
public:
    // Records as the recorder makes them; members in the recorder's order.
    static Action mouse_move(double delay, std::int32_t x, std::int32_t y);
    static Action mouse_button(bool pressed, double delay, std::int32_t x, std::int32_t y, ButtonName button);
    static Action mouse_scroll(double delay, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy);
    static Action key(bool pressed, double delay, const Key& key);

    // A record read from a file: compact when its members are exactly the recorder's shape, with
    // values that are written back identically; generic otherwise.
    static Action from_object(Object members);

    // The record's members, in order.
    Object to_object() const;

    // Sets "delay" of a compact record (the recorder's records are all compact).
    void set_delay(double delay) { std::get<Compact>(form_).delay = delay; }

    bool is_compact() const { return std::holds_alternative<Compact>(form_); }

    // Fields of the compact form; meaningful only when is_compact().
    using Compact = CompactRecord;
    const Compact& compact() const { return std::get<Compact>(form_); }
    // The members of a generic record, unpacked at each call.
    Object generic() const { return std::get<GenericMembers>(form_).members(); }
    // Those of its members that `names` names, as GenericMembers::scalar_members gives them.
    Object generic_scalars(std::span<const std::string_view> names) const {
        return std::get<GenericMembers>(form_).scalar_members(names);
    }

    // The key of a compact key record (null key: nullopt character form with character 0).
    Key compact_key() const;
    // The key text of a compact key record: the "key" member.
    Value compact_key_value() const;
    // The button of a compact press or release.
    ButtonName compact_button() const;

private:
    friend class ActionList;
    std::variant<Compact, GenericMembers> form_;
};

} // namespace mirvane
