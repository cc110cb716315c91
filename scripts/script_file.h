// Script files: the action list as a JSON text, written and read back exactly.
//
// The layout is the one of Python's json.dump(value, file, indent=4) with its default ASCII escaping:
// 4-space indentation, ": " after member names, strings in pure ASCII with \uXXXX escapes (surrogate
// pairs beyond U+FFFF), doubles in their shortest round-trip form (2.0, 0.0001, 1e-05, 1.5e+16),
// NaN, Infinity and -Infinity as such. Lines end with LF, CR LF on Windows; no line end after the
// last line. A file that this writer produced, read and written again, is byte-identical.
//
// The reader accepts any JSON text plus the words NaN, Infinity and -Infinity. Integers stay
// integers (beyond 64 bits, as their exact digits); member order is kept; a member name that occurs
// twice keeps the last value in the first position; lone surrogate escapes survive a round trip.
// Nesting deeper than MAX_NESTING, NUL bytes and invalid UTF-8 are refused.
//
// All functions are reentrant and may run on any thread; they share no state.
#pragma once

#include "engine/action_list.h"
#include "engine/value.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mirvane {

// A script that cannot be read or written. what() is a French description of the failure, shown
// to the user after "Impossible de charger : " or "Impossible de sauvegarder : ".
class ScriptError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// A load called off through FileProgress::cancel. what() is "chargement annulé"; a caller that does
// not tell it apart from other failures shows that after "Impossible de charger : ".
class LoadCancelled : public ScriptError {
public:
    LoadCancelled() : ScriptError("chargement annulé") {}
};

// How a long load or save reports its progress and how a load is called off. Both are optional.
struct FileProgress {
    // Called on the thread that loads or saves, with the fraction done (0 to 1, never going back):
    // about every hundredth of the work, and once with 1 when the records are read or the text is
    // written (a save then still flushes the file). It may throw to give up; the exception goes to
    // the caller and a save then leaves the target as it was.
    std::function<void(double fraction)> on_progress;
    // Read by a load, from its own thread, between records (a single record is read whole): once
    // it is true the load stops and throws LoadCancelled. Saves do not read it.
    const std::atomic<bool>* cancel = nullptr;
};

// Arrays and objects nested deeper than this are refused by the reader.
inline constexpr int MAX_NESTING = 512;

// The text of one value in the script layout. Throws ScriptError for a text that is not UTF-8.
std::string write_json(const Value& value);

// The value of a JSON text. Throws ScriptError naming the reason, line and column.
Value read_json(std::string_view text);

// The text of a script file holding these records, in list order: write_json of an array with
// each record's members, without building that array.
std::string write_script(const ActionList& actions);

// The records of a script text. The top-level value must be an array whose elements are all
// objects (their members are not checked); anything else throws ScriptError. With `progress`, the
// fraction is the part of the text read, and a cancel throws LoadCancelled.
ActionList read_script(std::string_view text, const FileProgress& progress = {});

// Writes the script to `path` with SafeFileWriter (scripts/file_io.h): the text goes to a new file in
// the same folder, is flushed to disk and then renamed over the target, which keeps its owner and
// permissions; a target that the rename would not keep whole (hard links, a folder the user cannot
// write to, another user's file) is written in place once the whole text is ready and its room
// reserved. A symbolic link is followed only where the kernel would. On any failure throws
// ScriptError ("mémoire insuffisante" when memory runs out); an existing file is then left as it
// was and no temporary file remains. The fraction of `progress` is the part of the records written.
void save_script_file(const std::string& path, const ActionList& actions, const FileProgress& progress = {});

// Reads the whole file at `path` and returns its records (read_script). Throws ScriptError
// ("mémoire insuffisante" when memory runs out), or LoadCancelled when `progress.cancel` is set.
ActionList load_script_file(const std::string& path, const FileProgress& progress = {});

} // namespace mirvane
