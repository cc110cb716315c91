#define FUSE_USE_VERSION 35

#include "support/fake_evdev_file_system.h"

#include "support/fake_input_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::test {

namespace {

// Inode numbers: the folder is FUSE_ROOT_ID (1), device N is N + 2.
constexpr fuse_ino_t kFirstDeviceInode = FUSE_ROOT_ID + 1;

struct stat attributes(fuse_ino_t inode) {
    struct stat st {};
    st.st_ino = inode;
    st.st_mode = inode == FUSE_ROOT_ID ? S_IFDIR | 0755 : S_IFREG | 0660;
    st.st_nlink = inode == FUSE_ROOT_ID ? 2 : 1;
    st.st_uid = getuid();
    st.st_gid = getgid();
    return st;
}

// Nothing is cached: a device's file appears and goes away at once.
fuse_entry_param entry(fuse_ino_t inode) {
    fuse_entry_param e{};
    e.ino = inode;
    e.attr = attributes(inode);
    return e;
}

bool is_known_clock(int clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME;
}

} // namespace

// The FUSE callbacks; each runs on the serving thread and holds the file system's lock.
struct FakeEvdevOperations {
    using Fs = FakeEvdevFileSystem;

    static Fs& fs(fuse_req_t request) { return *static_cast<Fs*>(fuse_req_userdata(request)); }

    static Fs::Device* device_of(Fs& fs, fuse_ino_t inode) {
        if (inode < kFirstDeviceInode || inode - kFirstDeviceInode >= fs.devices_.size())
            return nullptr;
        return &fs.devices_[inode - kFirstDeviceInode];
    }

    static fuse_ino_t present_device_named(Fs& fs, fuse_ino_t parent, const char* name) {
        for (std::size_t n = 0; parent == FUSE_ROOT_ID && n < fs.devices_.size(); ++n) {
            if (fs.devices_[n].presence == Fs::Presence::Present && fs.devices_[n].file_name == name)
                return kFirstDeviceInode + n;
        }
        return 0;
    }

    static void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        fuse_ino_t inode = present_device_named(f, parent, name);
        if (inode == 0) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        fuse_entry_param e = entry(inode);
        fuse_reply_entry(request, &e);
    }

    static void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        if (inode != FUSE_ROOT_ID && device_of(f, inode) == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        struct stat st = attributes(inode);
        fuse_reply_attr(request, &st, 0);
    }

    static void readdir(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        if (inode != FUSE_ROOT_ID) {
            fuse_reply_err(request, ENOTDIR);
            return;
        }
        std::vector<std::pair<std::string, fuse_ino_t>> entries{{".", FUSE_ROOT_ID}, {"..", FUSE_ROOT_ID}};
        for (std::size_t n = 0; n < f.devices_.size(); ++n) {
            if (f.devices_[n].presence == Fs::Presence::Present)
                entries.emplace_back(f.devices_[n].file_name, kFirstDeviceInode + n);
        }
        std::vector<char> buffer;
        for (std::size_t i = static_cast<std::size_t>(offset); i < entries.size(); ++i) {
            struct stat st = attributes(entries[i].second);
            const char* name = entries[i].first.c_str();
            std::size_t used = buffer.size();
            std::size_t length = fuse_add_direntry(request, nullptr, 0, name, nullptr, 0);
            if (used + length > size)
                break;
            buffer.resize(used + length);
            fuse_add_direntry(request, buffer.data() + used, length, name, &st, static_cast<off_t>(i + 1));
        }
        fuse_reply_buf(request, buffer.data(), buffer.size());
    }

    // The test creates a prepared device's file: from now on it is there.
    static void mknod(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode, dev_t) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        for (std::size_t n = 0; parent == FUSE_ROOT_ID && S_ISREG(mode) && n < f.devices_.size(); ++n) {
            if (f.devices_[n].presence == Fs::Presence::Prepared && f.devices_[n].file_name == name) {
                f.devices_[n].presence = Fs::Presence::Present;
                fuse_entry_param e = entry(kFirstDeviceInode + n);
                fuse_reply_entry(request, &e);
                return;
            }
        }
        fuse_reply_err(request, EPERM);
    }

    // The test unlinks a device's file: the device is unplugged.
    static void unlink(fuse_req_t request, fuse_ino_t parent, const char* name) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        fuse_ino_t inode = present_device_named(f, parent, name);
        if (inode == 0) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        device_of(f, inode)->presence = Fs::Presence::Removed;
        for (auto& [id, file] : f.files_) {
            if (file.device == static_cast<int>(inode - kFirstDeviceInode))
                f.wake(file);
        }
        fuse_reply_err(request, 0);
    }

    static void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        Fs::Device* device = device_of(f, inode);
        if (device == nullptr || device->presence != Fs::Presence::Present) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        if (device->denied) {
            fuse_reply_err(request, EACCES);
            return;
        }
        std::uint64_t id = f.next_file_++;
        f.files_.emplace(id, Fs::OpenFile{static_cast<int>(inode - kFirstDeviceInode), {}, nullptr});
        info->fh = id;
        info->direct_io = 1; // reads reach read() below with the reader's size, never the page cache
        info->nonseekable = 1;
        info->noflush = 1; // close() sends no request: a dying test process never waits for this server
        if (fuse_reply_open(request, info) != 0)
            f.files_.erase(id); // the opener was interrupted: no release will come
    }

    static void release(fuse_req_t request, fuse_ino_t, fuse_file_info* info) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        auto found = f.files_.find(info->fh);
        if (found != f.files_.end()) {
            if (found->second.poll != nullptr)
                fuse_pollhandle_destroy(found->second.poll);
            f.files_.erase(found);
        }
        fuse_reply_err(request, 0);
    }

    static void read(fuse_req_t request, fuse_ino_t, std::size_t size, off_t, fuse_file_info* info) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        f.answer_read(f.files_.at(info->fh), request, size);
    }

    static void poll(fuse_req_t request, fuse_ino_t, fuse_file_info* info, fuse_pollhandle* handle) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        Fs::OpenFile& file = f.files_.at(info->fh);
        unsigned events = file.queue.empty() && !f.devices_[file.device].flooding ? 0 : POLLIN | POLLRDNORM;
        if (f.devices_[file.device].presence == Fs::Presence::Removed)
            events |= POLLERR | POLLHUP;
        if (file.poll != nullptr && handle != nullptr) {
            fuse_pollhandle_destroy(file.poll);
            file.poll = nullptr;
        }
        // A poller that gets an answer does not wait: only one that found nothing needs a wake-up.
        if (handle != nullptr && events == 0) {
            file.poll = handle;
            f.reader_waits_.notify_all();
        } else if (handle != nullptr) {
            fuse_pollhandle_destroy(handle);
        }
        fuse_reply_poll(request, events);
    }

    static void ioctl(fuse_req_t request, fuse_ino_t, unsigned int command, void*, fuse_file_info* info, unsigned flags,
                      const void* in, std::size_t in_size, std::size_t out_size) {
        Fs& f = fs(request);
        std::lock_guard lock(f.mutex_);
        Fs::Device& device = f.devices_[f.files_.at(info->fh).device];
        if (device.presence == Fs::Presence::Removed) {
            fuse_reply_err(request, ENODEV);
            return;
        }
        if ((flags & FUSE_IOCTL_COMPAT) != 0) {
            fuse_reply_err(request, ENOTTY);
            return;
        }
        if (command == EVIOCSCLOCKID) {
            int clock = -1;
            if (in_size == sizeof clock)
                std::memcpy(&clock, in, sizeof clock);
            if (!is_known_clock(clock)) {
                fuse_reply_err(request, EINVAL);
                return;
            }
            device.clocks.push_back(clock);
            fuse_reply_ioctl(request, 0, nullptr, 0);
            return;
        }
        QueryAnswer answer = answer_query(device.kind, device.name, command, out_size);
        if (answer.result < 0)
            fuse_reply_err(request, -answer.result);
        else
            fuse_reply_ioctl(request, answer.result, answer.data.data(), answer.data.size());
    }

    static fuse_lowlevel_ops table() {
        fuse_lowlevel_ops ops{};
        ops.lookup = lookup;
        ops.getattr = getattr;
        ops.readdir = readdir;
        ops.mknod = mknod;
        ops.unlink = unlink;
        ops.open = open;
        ops.release = release;
        ops.read = read;
        ops.poll = poll;
        ops.ioctl = ioctl;
        return ops;
    }
};

FakeEvdevFileSystem::FakeEvdevFileSystem(const std::string& folder) {
    int probe = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (probe < 0)
        throw FakeInputDevices::Unavailable(std::string("cannot open /dev/fuse: ") + std::strerror(errno));
    ::close(probe);

    static const fuse_lowlevel_ops operations = FakeEvdevOperations::table();
    char program[] = "mirvane-fake-input";
    char* argv[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    session_ = fuse_session_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (session_ == nullptr)
        throw FakeInputDevices::Unavailable("cannot start a FUSE session");
    if (fuse_session_mount(session_, folder.c_str()) != 0) {
        fuse_session_destroy(session_);
        throw FakeInputDevices::Unavailable("cannot mount a FUSE file system on " + folder +
                                            " (no permission to mount here?)");
    }
    // serve() polls the device and reads it only when it says readable; a request that the
    // kernel takes back in between must not block the thread.
    int fd = fuse_session_fd(session_);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] {
        // Named, so that measures of the CPU that readers of the devices spend can leave it out.
        pthread_setname_np(pthread_self(), "fake-evdev");
        serve();
    });
}

FakeEvdevFileSystem::~FakeEvdevFileSystem() {
    std::uint64_t one = 1;
    if (::write(stop_fd_, &one, sizeof one) != sizeof one)
        std::abort(); // the thread could never be joined
    thread_.join();
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, file] : files_) {
            if (file.poll != nullptr)
                fuse_pollhandle_destroy(file.poll);
        }
        files_.clear();
    }
    // Closes the FUSE device first, which aborts the connection, then detaches the mount.
    fuse_session_unmount(session_);
    fuse_session_destroy(session_);
    ::close(stop_fd_);
}

void FakeEvdevFileSystem::serve() {
    fuse_buf buffer{};
    pollfd fds[2] = {{fuse_session_fd(session_), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    while (!fuse_session_exited(session_)) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents == 0)
            continue;
        int received = fuse_session_receive_buf(session_, &buffer);
        if (received == -EINTR || received == -EAGAIN)
            continue;
        if (received <= 0)
            break;
        fuse_session_process_buf(session_, &buffer);
    }
    std::free(buffer.mem);
}

int FakeEvdevFileSystem::prepare(FakeDeviceKind kind, std::string name) {
    std::lock_guard lock(mutex_);
    int number = static_cast<int>(devices_.size());
    devices_.push_back({kind, std::move(name), "event" + std::to_string(number), Presence::Prepared, false, false, {}});
    return number;
}

void FakeEvdevFileSystem::deny(int device) {
    std::lock_guard lock(mutex_);
    devices_.at(device).denied = true;
}

void FakeEvdevFileSystem::emit(int device, const std::vector<input_event>& events) {
    std::lock_guard lock(mutex_);
    if (devices_.at(device).presence != Presence::Present)
        throw std::logic_error("events emitted on a device that is not plugged in");
    for (auto& [id, file] : files_) {
        if (file.device != device)
            continue;
        file.queue.insert(file.queue.end(), events.begin(), events.end());
        wake(file);
    }
}

void FakeEvdevFileSystem::flood(int device) {
    std::lock_guard lock(mutex_);
    if (devices_.at(device).presence != Presence::Present)
        throw std::logic_error("a flood on a device that is not plugged in");
    devices_[device].flooding = true;
    for (auto& [id, file] : files_)
        if (file.device == device)
            wake(file);
}

std::vector<int> FakeEvdevFileSystem::requested_clocks(int device) const {
    std::lock_guard lock(mutex_);
    return devices_.at(device).clocks;
}

bool FakeEvdevFileSystem::wait_for_waiting_reader(int device, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return reader_waits_.wait_for(lock, timeout, [&] { return has_waiting_reader(device); });
}

bool FakeEvdevFileSystem::has_waiting_reader(int device) const {
    return std::any_of(files_.begin(), files_.end(), [&](const auto& entry) {
        const OpenFile& file = entry.second;
        return file.device == device && file.poll != nullptr;
    });
}

void FakeEvdevFileSystem::wake(OpenFile& file) {
    if (file.poll != nullptr) {
        fuse_lowlevel_notify_poll(file.poll);
        fuse_pollhandle_destroy(file.poll);
        file.poll = nullptr;
    }
}

void FakeEvdevFileSystem::answer_read(OpenFile& file, fuse_req* request, std::size_t size) {
    if (devices_[file.device].presence == Presence::Removed) {
        fuse_reply_err(request, ENODEV);
        return;
    }
    if (size < sizeof(input_event)) {
        fuse_reply_err(request, EINVAL);
        return;
    }
    const bool flooding = devices_[file.device].flooding;
    if (file.queue.empty() && !flooding) {
        fuse_reply_err(request, EAGAIN);
        return;
    }
    const std::size_t room = size / sizeof(input_event);
    std::size_t count = std::min(room, file.queue.size());
    std::vector<input_event> events(file.queue.begin(), file.queue.begin() + static_cast<std::ptrdiff_t>(count));
    file.queue.erase(file.queue.begin(), file.queue.begin() + static_cast<std::ptrdiff_t>(count));
    if (flooding) {
        // One pixel to the right per report, stamped now, for as much as the read has room for.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timeval time{now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000)};
        for (; count + 2 <= room; count += 2) {
            events.push_back({time, EV_REL, REL_X, 1});
            events.push_back({time, EV_SYN, SYN_REPORT, 0});
        }
    }
    fuse_reply_buf(request, reinterpret_cast<const char*>(events.data()), count * sizeof(input_event));
}

} // namespace mirvane::test
