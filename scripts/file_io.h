// Script files on disk: read in windows, and replaced atomically; failures are ScriptError with French
// messages. file_io.cpp holds the POSIX form, file_io_win.cpp the Windows one (paths in UTF-8 there too).
#pragma once

#include "scripts/text_source.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mirvane {

// The text of the file at `path`, read in windows of the size the reader asks for.
class FileText final : public TextSource {
public:
    // Opens the file and reads its first window. Throws ScriptError.
    FileText(const std::string& path, std::size_t first_window);
    ~FileText() override;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    std::string_view window() const override { return {buffer_.get() + start_, end_ - start_}; }
    bool complete() const override { return complete_; }
    void slide(std::size_t consumed, std::size_t wanted) override;
    void read_whole() override;

private:
    // Reads until the window holds `wanted` bytes or the file ends.
    void read_on(std::size_t wanted);

    std::string path_;
#ifdef _WIN32
    void* file_ = nullptr; // HANDLE
#else
    int fd_ = -1;
#endif
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0, start_ = 0, end_ = 0;
    bool complete_ = false;
};

// Replaces the file at `path` (a symbolic link is followed) with new content, all or nothing:
// the content goes to a new file in the target's folder, which commit() flushes to disk and
// renames over the target, after giving it an existing target's owner and permissions (on Windows,
// its access control list and attributes). A target that exists but is not writable is refused.
// Every step throws ScriptError on failure; a writer destroyed before its commit succeeded removes
// the new file and leaves the target as it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
#ifdef _WIN32
    [[noreturn]] void give_up(const std::string& what, unsigned long error_code); // GetLastError()
#else
    [[noreturn]] void give_up(const std::string& what, int error_number);
#endif

    std::string path_;   // as given, for messages
    std::string target_; // the file to replace
    std::string temp_path_;
#ifdef _WIN32
    void* file_ = nullptr; // HANDLE of the new file, null once closed
#else
    int fd_ = -1;
#endif
};

} // namespace mirvane
