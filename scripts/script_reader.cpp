#include "scripts/json_parser.h"
#include "scripts/script_file.h"

#include <limits>
#include <optional>

namespace mirvane {
namespace {

std::optional<std::int32_t> int32_member(const Member& member, std::string_view name) {
    if (member.first != name || !member.second.is_integer())
        return std::nullopt;
    std::int64_t i = member.second.as_integer();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(i);
}

// The record of a pointer move exactly as the recorder writes it, which makes up most of a
// script, without handing its members over; any other shape gives nothing.
std::optional<Action> recorded_mouse_move(const Object& members) {
    if (members.size() != 4 || members[0].first != "delay" || !members[0].second.is_double() ||
        members[1].first != "type" || !members[1].second.is_string() || members[1].second.as_string() != "mouse_move")
        return std::nullopt;
    auto x = int32_member(members[2], "x");
    auto y = int32_member(members[3], "y");
    if (!x || !y)
        return std::nullopt;
    return Action::mouse_move(members[0].second.as_double(), *x, *y);
}

// The record of one element object. `members` is left empty, ready for the next element.
Action make_action(Object& members) {
    if (auto move = recorded_mouse_move(members)) {
        members.clear();
        return *move;
    }
    Action action = Action::from_object(std::move(members));
    members = Object();
    return action;
}

} // namespace

Value read_json(std::string_view text) {
    JsonParser parser(text);
    parser.begin_document();
    Value value = parser.parse_value(0);
    parser.finish();
    return value;
}

ActionList read_script(std::string_view text) {
    JsonParser parser(text);
    parser.begin_document();
    if (parser.peek() != '[') {
        Value value = parser.parse_value(0);
        parser.finish();
        throw ScriptError("le fichier ne contient pas une liste d'actions entre [ et ] mais " +
                          std::string(json_kind_name(value)));
    }
    parser.consume('[');
    ActionList actions;
    Object members;
    std::string wrong_element; // the first element that is not an object; the text is read to its end first
    parser.skip_whitespace();
    if (!parser.consume(']')) {
        for (std::size_t number = 1;; ++number) {
            parser.skip_whitespace();
            if (parser.consume('{')) {
                parser.parse_members(members, 2);
                if (wrong_element.empty())
                    actions.push_back(make_action(members));
            } else {
                std::size_t at = parser.offset();
                Value element = parser.parse_value(1);
                if (wrong_element.empty()) {
                    wrong_element = "l'action n° " + std::to_string(number) + " n'est pas un objet mais " +
                                    std::string(json_kind_name(element)) + " (" + parser.location(at) + ")";
                    actions = ActionList();
                }
            }
            parser.skip_whitespace();
            if (parser.consume(','))
                continue;
            if (parser.consume(']'))
                break;
            parser.fail_unexpected("« , » ou « ] »");
        }
    }
    parser.finish();
    if (!wrong_element.empty())
        throw ScriptError(wrong_element);
    return actions;
}

} // namespace mirvane
