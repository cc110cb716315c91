// Whole-file reads and atomic whole-file replacement, failing with French ScriptError messages.
#pragma once

#include <string>
#include <string_view>

namespace mirvane {

// The whole content of the regular file at `path`. Throws ScriptError.
std::string read_whole_file(const std::string& path);

// Makes `contents` the content of the file at `path` (a symbolic link is followed): writes a new
// file in the target's folder, flushes it to disk and renames it over the target, giving it an
// existing target's owner and permissions. A target that exists but is not writable is refused.
// On failure throws ScriptError; an existing target is then unchanged and the new file removed.
void replace_file(const std::string& path, std::string_view contents);

} // namespace mirvane
