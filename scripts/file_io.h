// Script files on disk: the ports that the operating system's file layer implements
// (platform/posix/posix_file_io.cpp, platform/win/win_file_io.cpp). Paths are UTF-8 on every system;
// failures are ScriptError with a French message that names the path as given.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mirvane {

// The bytes of a script file, held for as long as the object lives. Only an ordinary file is
// accepted: a folder, a pipe or a device is refused (a pipe or /dev/zero could never end); opening
// never blocks. An empty file gives an empty text.
//
// On POSIX the file is read whole into memory: a map of it would fault (SIGBUS) the moment another
// program cut the file short during the load. On Windows the file is mapped read-only, since
// Windows refuses to shorten a mapped file.
class FileBytes {
public:
    // Throws ScriptError.
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view text() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<char[]> owned_; // the bytes read, where they are not mapped
};

// Replaces the content of the file at `path` with new bytes, so that no failure leaves a partial file.
//
// A symbolic link is followed only where the kernel would follow it: in a folder that is sticky and
// writable by all (/tmp), only a link that belongs to the user or to the folder's owner; any other
// is refused, so that a link planted in a shared folder cannot redirect a save. A dangling link is
// replaced by the file.
//
// Where it can, the writer puts the bytes in a new file of the target's folder (named
// ".mirvane-XXXXXXXX.tmp", whatever the target's name), which commit() flushes to disk and renames
// over the target after giving it the target's owner and permissions (on Windows, its access list
// and attributes). On POSIX, a target that a rename would not keep whole is written in place
// instead: one with other hard links, one in a folder the user cannot write to, one that belongs to
// another user (in a sticky folder the rename is refused; elsewhere the file would change owner).
// In place, write() only gathers the bytes; commit() reserves the space for all of them first, so
// that a full disk refuses the save with the target unchanged, then writes them, cuts the file to
// their length and flushes it.
//
// A target that exists but is not writable, or is not an ordinary file, is refused. Every step
// throws ScriptError on failure; a writer destroyed before its commit succeeded leaves the target
// as it was and no new file behind.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void write(std::string_view bytes);
    void commit();

    // Whether the target is written in place rather than replaced by a rename.
    bool in_place() const;

private:
    struct State; // the platform's
    std::unique_ptr<State> state_;
};

// Whether a save to `path` would write an existing file in place (see SafeFileWriter): such a file
// cannot be replaced safely, and a save cut short by a crash or a kill leaves it incomplete. False
// where the path names no file yet, or where it cannot be told; always false on Windows.
bool writes_in_place(const std::string& path);

// For a process about to end at once (_Exit, on the display's loss): waits for a write in place
// that another thread has under way to end, removes the new file of every save by rename that has
// not been renamed over its target yet (the target keeps its old content), and keeps any other
// save from starting or ending, so that the end never leaves a file half old, half new, nor a new
// file beside it. Not undone: the process is ending. On Windows, where no caller ends the process
// at once, it does nothing.
void settle_saves_for_exit();

} // namespace mirvane
