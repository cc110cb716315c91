// libFuzzer target for the script reader: any text is either read or refused with ScriptError,
// never a crash, a hang or undefined behaviour; what is read is written, read and written again
// to the same text; and a text read through a window gives what the whole text gives.
#include "scripts/script_file.h"
#include "scripts/text_source.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace mirvane;

namespace {

// A text in memory shown first through a window on part of it, as a long file is.
class PartialWindow final : public TextSource {
public:
    PartialWindow(std::string_view text, std::size_t first_window)
        : text_(text), end_(first_window < text.size() ? first_window : text.size()) {}
    std::string_view window() const override { return text_.substr(start_, end_ - start_); }
    bool complete() const override { return end_ == text_.size(); }
    void slide(std::size_t consumed, std::size_t wanted) override {
        start_ += consumed;
        end_ = wanted < text_.size() - start_ ? start_ + wanted : text_.size();
    }
    void read_whole() override {
        start_ = 0;
        end_ = text_.size();
    }

private:
    std::string_view text_;
    std::size_t start_ = 0, end_;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The text of the script, or the message it was refused with.
std::pair<std::optional<std::string>, std::string> script_or_error(TextSource* source, std::string_view text) {
    try {
        ActionList actions = source ? read_script(*source) : read_script(text);
        return {write_script(actions), {}};
    } catch (const ScriptError& e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<Value> value;
    try {
        value = read_json(text);
    } catch (const ScriptError&) {
    }
    if (value) {
        const std::string written = write_json(*value);
        check(write_json(read_json(written)) == written);
    }

    auto [script, error] = script_or_error(nullptr, text);
    if (script) {
        ActionList again = read_script(*script);
        check(write_script(again) == *script);
    }

    PartialWindow window(text, size / 2);
    auto [windowed_script, windowed_error] = script_or_error(&window, text);
    check(windowed_script == script && windowed_error == error);
    return 0;
}
