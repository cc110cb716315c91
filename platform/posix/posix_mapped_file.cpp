// Script files read through a memory map, POSIX form of MappedFile (scripts/file_io.h).
#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error_number) {
    throw ScriptError(what + " : " + system_error_text(error_number));
}

} // namespace

MappedFile::MappedFile(const std::string& path) {
    // Not blocking: opening a pipe that no one writes to must not hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail(path, errno);
    struct stat status {};
    const int stat_error = ::fstat(fd, &status) == 0 ? 0 : errno;
    if (stat_error != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        ::close(fd);
        if (stat_error != 0)
            fail(path, stat_error);
        if (S_ISDIR(status.st_mode))
            throw ScriptError(path + " est un dossier");
        if (!S_ISREG(status.st_mode))
            throw ScriptError(path + " n'est pas un fichier ordinaire");
        return; // empty
    }
    if (static_cast<std::uintmax_t>(status.st_size) > SIZE_MAX) {
        ::close(fd);
        fail(path, EFBIG);
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int map_error = errno;
    ::close(fd); // the map keeps the file
    if (view == MAP_FAILED)
        fail("lecture de " + path + " impossible", map_error);
    ::madvise(view, size, MADV_SEQUENTIAL); // a hint: the reader goes from first byte to last
    data_ = static_cast<const char*>(view);
    size_ = size;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr)
        ::munmap(const_cast<char*>(data_), size_);
}

} // namespace mirvane
