// libFuzzer target for the script reader: any text is either read or refused with ScriptError,
// never a crash, a hang or undefined behaviour; what is read is written, read and written again
// to the same text; and a read that reports its progress gives the same, with fractions that never
// go back and end at 1 when the text is read.
#include "scripts/script_file.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace mirvane;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The text of the script, or the message it was refused with.
std::pair<std::optional<std::string>, std::string> script_or_error(std::string_view text,
                                                                   const FileProgress& progress = {}) {
    try {
        ActionList actions = read_script(text, progress);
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

    auto [script, error] = script_or_error(text);
    if (script) {
        ActionList again = read_script(*script);
        check(write_script(again) == *script);
    }

    double last = 0.0;
    bool in_order = true;
    FileProgress progress{[&](double fraction) {
                              in_order = in_order && fraction >= last && fraction <= 1.0;
                              last = fraction;
                          },
                          nullptr};
    auto [reported_script, reported_error] = script_or_error(text, progress);
    check(reported_script == script && reported_error == error && in_order && (!script || last == 1.0));
    return 0;
}
