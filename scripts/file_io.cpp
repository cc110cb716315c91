#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error_number) {
    throw ScriptError(what + " : " + system_error_text(error_number));
}

// The file descriptor of an open file, closed when it goes.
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
    // Closes now; returns 0 or the errno of a failed close.
    int close() {
        int result = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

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
// permissions apply) and stores its path in `temp_path`.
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

int write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

std::string read_whole_file(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fail(path, errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        fail(path, errno);
    if (S_ISDIR(status.st_mode))
        throw ScriptError(path + " est un dossier");
    std::string text;
    std::size_t size = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    text.resize(size + 1); // one more byte to see the end without a second call when nothing changes
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size())
            text.resize(text.size() * 2);
        ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("lecture de " + path + " impossible", errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

void replace_file(const std::string& path, std::string_view contents) {
    const std::string target = resolve_link(path);
    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail(path, errno);
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            throw ScriptError(path + " est un dossier");
        if (!S_ISREG(existing.st_mode))
            throw ScriptError(path + " n'est pas un fichier ordinaire");
        if (::access(target.c_str(), W_OK) != 0)
            fail(path, errno);
    }

    std::string temp_path;
    FileDescriptor fd(create_temp_file(target, temp_path));
    if (fd.get() < 0)
        fail("impossible de créer un fichier dans le dossier " + folder_of(target), errno);
    auto give_up = [&](const std::string& what, int error_number) {
        fd.close();
        ::unlink(temp_path.c_str());
        fail(what, error_number);
    };
    if (exists) {
        // Keep the owner where allowed (only an administrator can give a file away), then the mode.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
            // The new file stays with whoever saves it.
        }
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0)
            give_up("impossible de donner ses permissions à " + path, errno);
    }
    if (int error = write_all(fd.get(), contents))
        give_up("écriture de " + path + " impossible", error);
    if (::fsync(fd.get()) != 0)
        give_up("écriture de " + path + " impossible", errno);
    if (int error = fd.close()) {
        ::unlink(temp_path.c_str());
        fail("écriture de " + path + " impossible", error);
    }
    if (::rename(temp_path.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp_path.c_str());
        fail("impossible de remplacer " + path, error);
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    FileDescriptor folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace mirvane
