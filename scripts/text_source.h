// A text that the script reader takes in windows, so that a long file need not be held whole.
#pragma once

#include "engine/action.h"

#include <cstddef>
#include <string_view>

namespace mirvane {

// The size of the window that the reader asks for.
inline constexpr std::size_t TEXT_WINDOW = 1 << 20;

class TextSource {
public:
    virtual ~TextSource() = default;

    // The bytes read and not yet dropped: a window on the text, valid until the next call.
    virtual std::string_view window() const = 0;
    // Whether the window reaches the end of the text.
    virtual bool complete() const = 0;
    // Drops the first `consumed` bytes of the window and reads on, so that the window holds at
    // least `wanted` bytes or reaches the end. Throws ScriptError.
    virtual void slide(std::size_t consumed, std::size_t wanted) = 0;
    // Makes the window the whole text, from its first byte. Throws ScriptError.
    virtual void read_whole() = 0;
};

// The records of a script read through `source` (as read_script does for a whole text). A
// failure is reported with the whole text in view, so that its line and column are exact.
ActionList read_script(TextSource& source);

} // namespace mirvane
