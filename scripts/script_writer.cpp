#include "scripts/json_text.h"
#include "scripts/script_file.h"

namespace mirvane {
namespace {

using namespace json_text;

void append_name(std::string& out, std::string_view quoted_name) {
    append_line_start(out, 2);
    out += quoted_name;
    out += ": ";
}

void append_integer_member(std::string& out, std::string_view quoted_name, std::int32_t i) {
    out += ',';
    append_name(out, quoted_name);
    append_integer(out, i);
}

// A record in compact form, written straight from its fields in the recorder's member order.
void append_compact(std::string& out, const Action& action) {
    const CompactRecord& c = action.compact();
    out += '{';
    append_name(out, "\"delay\"");
    append_double(out, c.delay);
    out += ',';
    append_name(out, "\"type\"");
    out += '"';
    out += action_type_name(c.type);
    out += '"';
    switch (c.type) {
    case ActionType::KeyPress:
    case ActionType::KeyRelease:
        out += ',';
        append_name(out, "\"key\"");
        append_value(out, action.compact_key_value(), 2);
        break;
    case ActionType::MousePress:
    case ActionType::MouseRelease:
        append_integer_member(out, "\"x\"", c.x);
        append_integer_member(out, "\"y\"", c.y);
        out += ',';
        append_name(out, "\"button\"");
        append_value(out, action.compact_button().text(), 2);
        break;
    case ActionType::MouseScroll:
        append_integer_member(out, "\"x\"", c.x);
        append_integer_member(out, "\"y\"", c.y);
        append_integer_member(out, "\"dx\"", c.dx);
        append_integer_member(out, "\"dy\"", c.dy);
        break;
    case ActionType::MouseMove:
        append_integer_member(out, "\"x\"", c.x);
        append_integer_member(out, "\"y\"", c.y);
        break;
    }
    append_line_start(out, 1);
    out += '}';
}

} // namespace

std::string write_script(const ActionList& actions) {
    if (actions.empty())
        return "[]";
    constexpr std::size_t TYPICAL_RECORD_TEXT = 128;
    std::string out;
    out.reserve(actions.size() * TYPICAL_RECORD_TEXT);
    out += '[';
    bool first = true;
    for (const Action& action : actions) {
        if (!first)
            out += ',';
        first = false;
        append_line_start(out, 1);
        if (action.is_compact())
            append_compact(out, action);
        else
            append_object(out, action.generic(), 1);
    }
    append_line_start(out, 0);
    out += ']';
    return out;
}

} // namespace mirvane
