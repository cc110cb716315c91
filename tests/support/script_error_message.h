// The text a script operation fails with, for tests that compare messages.
#pragma once

#include "scripts/script_file.h"

#include <functional>
#include <string>

namespace mirvane::test {

// The message of the ScriptError that `action` throws, or "(no error)".
inline std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace mirvane::test
