#include "scripts/script_writer.h"
#include "scripts/json_text.h"
#include "scripts/script_file.h"

#include <cstring>
#include <limits>

namespace mirvane {
namespace {

using namespace json_text;

// Room for a pointer record in compact form: its fixed text and five numbers.
constexpr std::size_t MAX_POINTER_RECORD_TEXT = 256;

class PointerRecordText {
public:
    explicit PointerRecordText(char* start) : p_(start) {}
    char* end() const { return p_; }

    void put(std::string_view text) {
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
    }
    // The start of a member line inside a record: line end, indentation, quoted name, ": ".
    void member(std::string_view quoted_name) {
        put(LINE_END);
        put("        ");
        put(quoted_name);
        put(": ");
    }
    void number(double x) { p_ = format_double(p_, x); }
    void number(std::int32_t i) { p_ = format_integer(p_, i); }

private:
    char* p_;
};

bool is_pointer_record(const Action& action) {
    if (!action.is_compact())
        return false;
    ActionType type = action.compact().type;
    return type == ActionType::MouseMove || type == ActionType::MouseScroll;
}

// A pointer move or scroll in compact form, written straight from its fields.
void append_pointer_record(std::string& out, const CompactRecord& c) {
    char text[MAX_POINTER_RECORD_TEXT];
    PointerRecordText record(text);
    record.put("{");
    record.member("\"delay\"");
    record.number(c.delay);
    record.put(",");
    record.member("\"type\"");
    record.put(c.type == ActionType::MouseMove ? "\"mouse_move\"," : "\"mouse_scroll\",");
    record.member("\"x\"");
    record.number(c.x);
    record.put(",");
    record.member("\"y\"");
    record.number(c.y);
    if (c.type == ActionType::MouseScroll) {
        record.put(",");
        record.member("\"dx\"");
        record.number(c.dx);
        record.put(",");
        record.member("\"dy\"");
        record.number(c.dy);
    }
    record.put(LINE_END);
    record.put("    }");
    out.append(text, record.end());
}

void append_record(std::string& out, const Action& action) {
    if (is_pointer_record(action))
        append_pointer_record(out, action.compact());
    else
        append_object(out, action.to_object(), 1);
}

} // namespace

void write_script_pieces(const ActionList& actions, std::size_t piece_size,
                         const std::function<void(std::string& piece, std::size_t records_done)>& sink) {
    constexpr std::size_t TYPICAL_RECORD_TEXT = 128;
    std::string piece;
    std::size_t whole = actions.size() * TYPICAL_RECORD_TEXT + 16;
    piece.reserve(piece_size >= whole ? whole : piece_size + MAX_POINTER_RECORD_TEXT);
    if (actions.empty()) {
        piece = "[]";
        sink(piece, 0);
        return;
    }
    piece += '[';
    bool first = true;
    std::size_t done = 0;
    for (const Action& action : actions) {
        if (!first)
            piece += ',';
        first = false;
        append_line_start(piece, 1);
        append_record(piece, action);
        ++done;
        if (piece.size() >= piece_size) {
            sink(piece, done);
            piece.clear();
        }
    }
    append_line_start(piece, 0);
    piece += ']';
    sink(piece, done);
}

std::string write_script(const ActionList& actions) {
    std::string text;
    write_script_pieces(actions, std::numeric_limits<std::size_t>::max(),
                        [&](std::string& piece, std::size_t) { text = std::move(piece); });
    return text;
}

} // namespace mirvane
