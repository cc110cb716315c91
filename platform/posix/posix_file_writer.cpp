// Script files saved safely, POSIX form of SafeFileWriter (scripts/file_io.h): a rename over the
// target where that keeps it whole, otherwise a write in place into space reserved beforehand.
#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error_number) {
    throw ScriptError(what + " : " + system_error_text(error_number));
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Whether the kernel follows a link that lies in `folder` (fs.protected_symlinks): in a folder that is
// sticky and writable by all, only a link that belongs to the follower or to the folder's owner.
bool kernel_would_follow(const struct stat& link, const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return false;
    if ((status.st_mode & S_ISVTX) == 0 || (status.st_mode & S_IWOTH) == 0)
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
}

// The file that a save to `path` replaces: `path` itself, or the file that the symbolic link at
// `path` leads to (through further links, each followed only where the kernel would). A dangling
// link is replaced itself. The folders on the way are the kernel's to resolve, with its own checks.
std::string save_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0)
            return hops == 0 ? current : path;
        if (!S_ISLNK(status.st_mode))
            return current;
        if (!kernel_would_follow(status, folder_of(current)))
            throw ScriptError(path + " est un lien symbolique qui appartient à un autre utilisateur, dans un "
                                     "dossier partagé : la sauvegarde ne le suit pas");
        char destination[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), destination, sizeof destination);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof destination)
            fail(path, length < 0 ? errno : ENAMETOOLONG);
        std::string next(destination, static_cast<std::size_t>(length));
        current = next.starts_with('/') ? next : folder_of(current) + "/" + next;
    }
    fail(path, ELOOP);
}

// Creates a new, empty file in the open folder `folder_fd` with a name of a fixed length that no
// other file has (the default permissions of new files apply) and stores its name in `temp_name`.
int create_temp_file(int folder_fd, std::string& temp_name) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_name = ".mirvane-";
        for (int i = 0; i < 8; ++i)
            temp_name += LETTERS[random() % (sizeof LETTERS - 1)];
        temp_name += ".tmp";
        int fd = ::openat(folder_fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether a rename over `target` would not keep it whole, so that it must be written in place.
bool rename_would_not_keep(const struct stat& target, const std::string& folder) {
    if (target.st_nlink > 1)
        return true; // the other names would keep the old content
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return true; // no new file can be made there
    // Someone else's file: in a sticky folder the rename is refused, elsewhere the new file would
    // belong to the user who saves, and only an administrator can give it back.
    return ::geteuid() != 0 && target.st_uid != ::geteuid();
}

// Reserves room for `size` bytes in the open file, without changing its content or its length
// where the file system can; returns 0 or an errno value.
int reserve(int fd, off_t size, off_t old_size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return 0;
    if (errno != EOPNOTSUPP)
        return errno;
#endif
    // Only the part past the old end needs new room (posix_fallocate leaves the bytes before it).
    if (size <= old_size)
        return 0;
    int error = ::posix_fallocate(fd, old_size, size - old_size);
    if (error != 0 && ::ftruncate(fd, old_size) != 0) {
        // The file keeps the zeros past its old end; its old content is there still.
    }
    return error;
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
    // Closes the file now; returns 0 or an errno value.
    int close() {
        int result = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Held for the whole of a write in place; taken for good by settle_saves_for_exit().
std::mutex write_in_place_mutex;

// The new files of saves by rename that are not renamed or removed yet, each as its folder (open)
// and its name in it. Held while one is added, renamed or removed; taken for good by
// settle_saves_for_exit(), which removes those left.
struct NewFile {
    int folder_fd;
    std::string name;
};
std::mutex new_files_mutex;
std::vector<const NewFile*> new_files; // guarded by new_files_mutex

} // namespace

struct SafeFileWriter::State {
    std::string path;   // as given, for messages
    std::string target; // the file to replace
    bool in_place = false;
    // Replaced by a rename: the new file in the target's folder, open until commit() or failure.
    // The folder is held open, so that the file is renamed or removed there even if the folder
    // has been moved meanwhile.
    NewFile new_file{-1, {}};
    int fd = -1;
    // Written in place: the target as first seen, and the whole text gathered.
    struct stat existing {};
    std::string text;

    ~State() {
        if (new_file.folder_fd >= 0)
            ::close(new_file.folder_fd);
    }
    // Whether the new file is still to be renamed or removed. Under new_files_mutex.
    bool new_file_pending() const {
        return std::find(new_files.begin(), new_files.end(), &new_file) != new_files.end();
    }
    // Removes the new file, unless it is gone already.
    void remove_new_file() {
        std::lock_guard lock(new_files_mutex);
        if (!new_file_pending())
            return;
        ::unlinkat(new_file.folder_fd, new_file.name.c_str(), 0);
        std::erase(new_files, &new_file);
    }
    [[noreturn]] void give_up(const std::string& what, int error_number) {
        ::close(fd);
        fd = -1;
        remove_new_file();
        fail(what, error_number);
    }
    void commit_rename();
    void commit_in_place();
};

SafeFileWriter::SafeFileWriter(const std::string& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = path;
    s.target = save_target(path);
    struct stat existing {};
    bool exists = ::stat(s.target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail(path, errno);
    const std::string folder = folder_of(s.target);
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            throw ScriptError(path + " est un dossier");
        if (!S_ISREG(existing.st_mode))
            throw ScriptError(path + " n'est pas un fichier ordinaire");
        if (::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0)
            fail(path, errno);
        if (rename_would_not_keep(existing, folder)) {
            s.in_place = true;
            s.existing = existing;
            return;
        }
    }
    const std::string cannot_create = "impossible de créer un fichier dans le dossier " + folder;
    s.new_file.folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.new_file.folder_fd < 0)
        fail(cannot_create, errno);
    {
        std::lock_guard lock(new_files_mutex);
        new_files.reserve(new_files.size() + 1); // so that the file, once made, is always listed
        s.fd = create_temp_file(s.new_file.folder_fd, s.new_file.name);
        if (s.fd < 0)
            fail(cannot_create, errno);
        new_files.push_back(&s.new_file);
    }
    if (exists) {
        // Keep the owner where allowed (only an administrator can give a file away), then the mode.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(s.fd, existing.st_uid, existing.st_gid) != 0) {
            // The new file stays with whoever saves it.
        }
        if (::fchmod(s.fd, existing.st_mode & 07777) != 0)
            s.give_up("impossible de donner ses permissions à " + path, errno);
    }
}

SafeFileWriter::~SafeFileWriter() {
    if (state_->fd >= 0)
        ::close(state_->fd);
    if (state_->new_file.folder_fd >= 0)
        state_->remove_new_file();
}

bool SafeFileWriter::in_place() const {
    return state_->in_place;
}

void SafeFileWriter::write(std::string_view bytes) {
    State& s = *state_;
    if (s.in_place) {
        s.text.append(bytes);
        return;
    }
    while (!bytes.empty()) {
        ssize_t written = ::write(s.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            s.give_up("écriture de " + s.path + " impossible", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SafeFileWriter::commit() {
    if (state_->in_place)
        state_->commit_in_place();
    else
        state_->commit_rename();
}

void SafeFileWriter::State::commit_rename() {
    if (::fsync(fd) != 0)
        give_up("écriture de " + path + " impossible", errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        give_up("écriture de " + path + " impossible", errno);
    {
        // The target is named by its path: if its folder has been moved meanwhile, the rename
        // fails (unless another folder has taken the name) and the new file is removed from where
        // the folder went.
        std::lock_guard lock(new_files_mutex);
        if (::renameat(new_file.folder_fd, new_file.name.c_str(), AT_FDCWD, target.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(new_file.folder_fd, new_file.name.c_str(), 0);
            std::erase(new_files, &new_file);
            fail("impossible de remplacer " + path, error);
        }
        std::erase(new_files, &new_file);
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    ::fsync(new_file.folder_fd);
}

bool writes_in_place(const std::string& path) {
    try {
        const std::string target = save_target(path);
        struct stat existing {};
        return ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
               ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 &&
               rename_would_not_keep(existing, folder_of(target));
    } catch (const ScriptError&) {
        return false; // a link that a save would refuse: the save says so
    }
}

void settle_saves_for_exit() {
    write_in_place_mutex.lock(); // never unlocked
    new_files_mutex.lock();      // never unlocked: no new file is made, renamed or removed from now on
    for (const NewFile* file : new_files)
        ::unlinkat(file->folder_fd, file->name.c_str(), 0);
}

void SafeFileWriter::State::commit_in_place() {
    std::lock_guard writing(write_in_place_mutex);
    // Not blocking, not through a link: the target must still be the ordinary file seen at first.
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        fail(path, errno);
    struct stat now {};
    if (::fstat(file.get(), &now) != 0)
        fail(path, errno);
    if (now.st_dev != existing.st_dev || now.st_ino != existing.st_ino || !S_ISREG(now.st_mode))
        throw ScriptError(path + " a été remplacé pendant la sauvegarde");
    const std::string failed = "écriture de " + path + " impossible";
    const off_t size = static_cast<off_t>(text.size());
    if (int error = reserve(file.get(), size, now.st_size); error != 0)
        fail(failed, error);
    std::string_view rest = text;
    off_t offset = 0;
    while (!rest.empty()) {
        ssize_t written = ::pwrite(file.get(), rest.data(), rest.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(failed, errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    if (::ftruncate(file.get(), size) != 0 || ::fsync(file.get()) != 0)
        fail(failed, errno);
    if (int error = file.close(); error != 0)
        fail(failed, error);
}

} // namespace mirvane
