#include "scripts/json_parser.h"
#include "scripts/json_text.h"
#include "scripts/script_file.h"

#include <initializer_list>
#include <optional>

namespace mirvane {
namespace {

using json_text::LINE_END;

// A stretch of a script's text between two values, as write_script lays it out.
struct LayoutPiece {
    char bytes[64] = {};
    std::size_t size = 0;
    constexpr LayoutPiece(std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts)
            for (char c : part)
                bytes[size++] = c;
    }
    constexpr std::string_view text() const { return {bytes, size}; }
};

constexpr std::string_view MEMBER_INDENT = "        ";
constexpr LayoutPiece BEFORE_DELAY{LINE_END, MEMBER_INDENT, "\"delay\": "};
constexpr LayoutPiece BEFORE_TYPE{",", LINE_END, MEMBER_INDENT, "\"type\": "};
constexpr LayoutPiece BEFORE_X{",", LINE_END, MEMBER_INDENT, "\"x\": "};
constexpr LayoutPiece BEFORE_Y{",", LINE_END, MEMBER_INDENT, "\"y\": "};
constexpr LayoutPiece BEFORE_DX{",", LINE_END, MEMBER_INDENT, "\"dx\": "};
constexpr LayoutPiece BEFORE_DY{",", LINE_END, MEMBER_INDENT, "\"dy\": "};
constexpr LayoutPiece BEFORE_BUTTON{",", LINE_END, MEMBER_INDENT, "\"button\": "};
constexpr LayoutPiece BEFORE_KEY{",", LINE_END, MEMBER_INDENT, "\"key\": "};
constexpr LayoutPiece RECORD_END{LINE_END, "    }"};
constexpr LayoutPiece MOUSE_MOVE{"\"mouse_move\""}; // the type of most records

// Reads records laid out exactly as write_script writes the recorder's records, straight into
// their compact form: nearly every record of a script that this program saved. Each read starts
// after the "{" and ends after the "}"; any other text gives nothing, and the caller reads the
// object again the general way, which gives the same record.
class RecordedRecordScanner {
public:
    explicit RecordedRecordScanner(JsonParser& parser) : parser_(parser) {}

    std::optional<Action> scan() {
        double delay = 0.0;
        if (!piece<BEFORE_DELAY>() || !parser_.scan_double(delay) || !piece<BEFORE_TYPE>())
            return std::nullopt;
        std::optional<ActionType> type;
        std::string_view type_name;
        if (piece<MOUSE_MOVE>())
            type = ActionType::MouseMove;
        else if (parser_.scan_plain_string(type_name))
            type = action_type_from_name(type_name);
        if (!type)
            return std::nullopt;
        if (*type == ActionType::KeyPress || *type == ActionType::KeyRelease) {
            auto key = scan_key();
            if (!key || !piece<RECORD_END>())
                return std::nullopt;
            return Action::key(*type == ActionType::KeyPress, delay, *key);
        }
        std::int32_t x = 0, y = 0, dx = 0, dy = 0;
        if (!int32_member<BEFORE_X>(x) || !int32_member<BEFORE_Y>(y))
            return std::nullopt;
        switch (*type) {
        case ActionType::MouseMove:
            if (!piece<RECORD_END>())
                return std::nullopt;
            return Action::mouse_move(delay, x, y);
        case ActionType::MouseScroll:
            if (!int32_member<BEFORE_DX>(dx) || !int32_member<BEFORE_DY>(dy) || !piece<RECORD_END>())
                return std::nullopt;
            return Action::mouse_scroll(delay, x, y, dx, dy);
        default: {
            std::string_view button_name;
            if (!piece<BEFORE_BUTTON>() || !parser_.scan_plain_string(button_name) || !piece<RECORD_END>())
                return std::nullopt;
            for (const auto& [name, button] : MOUSE_BUTTON_MAP)
                if (name == button_name)
                    return Action::mouse_button(*type == ActionType::MousePress, delay, x, y, ButtonName::of(button));
            return std::nullopt; // other buttons' names are read the general way
        }
        }
    }

private:
    template <const LayoutPiece& PIECE> bool piece() { return parser_.consume_exact<PIECE.size>(PIECE.bytes); }
    template <const LayoutPiece& BEFORE> bool int32_member(std::int32_t& out) {
        return piece<BEFORE>() && parser_.scan_int32(out);
    }

    // A "key" member whose text form is the one its key is written with.
    std::optional<Key> scan_key() {
        if (!piece<BEFORE_KEY>())
            return std::nullopt;
        if (parser_.consume_bytes("null"))
            return Key::of_char(0);
        if (parser_.peek() != '"')
            return std::nullopt;
        parser_.parse_string(text_);
        Value text(text_);
        auto key = parse_key(text);
        if (!key || !(key_text(*key) == text))
            return std::nullopt;
        return key;
    }

    JsonParser& parser_;
    std::string text_;
};

// How often a load looks at its progress and its cancel flag, in records.
constexpr std::size_t RECORDS_BETWEEN_CHECKS = 4096;

// Reports the part of the text read, each time it has grown by a hundredth, and throws
// LoadCancelled once the cancel flag is set.
class ReadProgress {
public:
    ReadProgress(const FileProgress& progress, std::size_t text_size) : progress_(progress), size_(text_size) {}
    void at(std::size_t offset) {
        if (progress_.cancel && progress_.cancel->load(std::memory_order_relaxed))
            throw LoadCancelled();
        if (!progress_.on_progress || size_ == 0)
            return;
        double fraction = static_cast<double>(offset) / static_cast<double>(size_);
        if (fraction >= reported_ + 0.01) {
            reported_ = fraction;
            progress_.on_progress(fraction);
        }
    }
    void done() {
        if (progress_.on_progress)
            progress_.on_progress(1.0);
    }

private:
    const FileProgress& progress_;
    std::size_t size_;
    double reported_ = 0.0;
};

// The records of the script `text`.
ActionList read_elements(std::string_view text, const FileProgress& progress) {
    ReadProgress read_progress(progress, text.size());
    read_progress.at(0);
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
    RecordedRecordScanner scanner(parser);
    std::string wrong_element; // the first element that is not an object; the text is read to its end first
    parser.skip_whitespace();
    if (!parser.consume(']')) {
        for (std::size_t number = 1;; ++number) {
            if (number % RECORDS_BETWEEN_CHECKS == 0)
                read_progress.at(parser.offset());
            parser.skip_whitespace();
            if (parser.consume('{')) {
                std::size_t members_start = parser.offset();
                if (auto record = scanner.scan()) {
                    if (wrong_element.empty())
                        actions.push_back(std::move(*record));
                } else {
                    parser.rewind(members_start);
                    parser.parse_members(members, 2);
                    if (wrong_element.empty())
                        actions.push_back(Action::from_object(std::move(members)));
                }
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
    read_progress.done();
    return actions;
}

} // namespace

Value read_json(std::string_view text) {
    JsonParser parser(text);
    parser.begin_document();
    Value value = parser.parse_value(0);
    parser.finish();
    return value;
}

ActionList read_script(std::string_view text, const FileProgress& progress) {
    return read_elements(text, progress);
}

} // namespace mirvane
