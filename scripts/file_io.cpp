#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error_number) {
    throw ScriptError(what + " : " + system_error_text(error_number));
}

// The file behind a symbolic link, so that saving through a link replaces the file and keeps the link.
std::string resolve_link(const std::string& path) {
    struct stat link_status {};
    if (::lstat(path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path; // a dangling link: replaced by the file
    return resolved;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new, empty file next to `target` with a name no other file has (the default
// permissions of new files apply) and stores its path in `temp_path`.
int create_temp_file(const std::string& target, std::string& temp_path) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string prefix = folder_of(target) + "/." + name_of(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = prefix;
        for (int i = 0; i < 8; ++i)
            temp_path += LETTERS[random() % (sizeof LETTERS - 1)];
        temp_path += ".tmp";
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

FileText::FileText(const std::string& path, std::size_t first_window) : path_(path) {
    // Not blocking: opening a pipe that no one writes to must not hang the window.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        fail(path_, errno);
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        int error = errno;
        ::close(fd_);
        fail(path_, error);
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw ScriptError(path_ + " est un dossier");
    }
    // A device or a pipe can be endless (/dev/zero) or never end: a script is a file.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        throw ScriptError(path_ + " n'est pas un fichier ordinaire");
    }
    capacity_ = std::min(first_window, static_cast<std::size_t>(status.st_size) + 1);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    try {
        read_on(first_window);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

FileText::~FileText() {
    ::close(fd_);
}

void FileText::read_on(std::size_t wanted) {
    while (!complete_ && end_ - start_ < wanted) {
        if (end_ == capacity_) {
            std::size_t size = end_ - start_;
            if (start_ > 0 && size <= capacity_ / 2) {
                // Room enough once what lies before the window is dropped.
                std::copy(buffer_.get() + start_, buffer_.get() + end_, buffer_.get());
            } else {
                capacity_ = std::max(capacity_ * 2, std::size_t{64 * 1024});
                auto larger = std::make_unique_for_overwrite<char[]>(capacity_);
                std::copy(buffer_.get() + start_, buffer_.get() + end_, larger.get());
                buffer_ = std::move(larger);
            }
            start_ = 0;
            end_ = size;
        }
        ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("lecture de " + path_ + " impossible", errno);
        }
        if (got == 0)
            complete_ = true;
        end_ += static_cast<std::size_t>(got);
    }
}

void FileText::slide(std::size_t consumed, std::size_t wanted) {
    start_ += consumed;
    read_on(wanted);
}

void FileText::read_whole() {
    if (start_ == 0 && complete_) {
        // The window holds the whole text only if the buffer still begins at the file's first byte
        // (it no longer does once a slide has moved the window to its front). A file that cannot be
        // read twice was read whole at once.
        off_t position = ::lseek(fd_, 0, SEEK_CUR);
        if (position < 0 || static_cast<std::size_t>(position) == end_)
            return;
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        fail("lecture de " + path_ + " impossible", errno);
    start_ = end_ = 0;
    complete_ = false;
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && static_cast<std::size_t>(status.st_size) >= capacity_) {
        // One byte more than the size shows the end without growing again.
        capacity_ = static_cast<std::size_t>(status.st_size) + 1;
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    read_on(std::numeric_limits<std::size_t>::max());
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path), target_(resolve_link(path)) {
    struct stat existing {};
    bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail(path_, errno);
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            throw ScriptError(path_ + " est un dossier");
        if (!S_ISREG(existing.st_mode))
            throw ScriptError(path_ + " n'est pas un fichier ordinaire");
        if (::access(target_.c_str(), W_OK) != 0)
            fail(path_, errno);
    }
    fd_ = create_temp_file(target_, temp_path_);
    if (fd_ < 0)
        fail("impossible de créer un fichier dans le dossier " + folder_of(target_), errno);
    if (exists) {
        // Keep the owner where allowed (only an administrator can give a file away), then the mode.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // The new file stays with whoever saves it.
        }
        if (::fchmod(fd_, existing.st_mode & 07777) != 0)
            give_up("impossible de donner ses permissions à " + path_, errno);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_path_.c_str());
    }
}

void AtomicFileWriter::give_up(const std::string& what, int error_number) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
    fail(what, error_number);
}

void AtomicFileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            give_up("écriture de " + path_ + " impossible", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AtomicFileWriter::commit() {
    if (::fsync(fd_) != 0)
        give_up("écriture de " + path_ + " impossible", errno);
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        int error = errno;
        ::unlink(temp_path_.c_str());
        fail("écriture de " + path_ + " impossible", error);
    }
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        int error = errno;
        ::unlink(temp_path_.c_str());
        fail("impossible de remplacer " + path_, error);
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    FileDescriptor folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace mirvane
