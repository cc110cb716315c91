// The FUSE file system behind FakeInputDevices: the devices, the queues of the files open on them,
// and the thread that answers the kernel's requests.
#pragma once

#include "support/fake_evdev_queries.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <linux/input.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct fuse_pollhandle;
struct fuse_req;
struct fuse_session;

namespace mirvane::test {

class FakeEvdevFileSystem {
public:
    // Mounts the file system on the empty folder `folder` and starts serving it. Throws
    // FakeInputDevices::Unavailable when /dev/fuse cannot be opened or the mount fails.
    explicit FakeEvdevFileSystem(const std::string& folder);
    // Stops serving and unmounts (lazily: files still open keep no server alive, their calls fail
    // with ENOTCONN).
    ~FakeEvdevFileSystem();
    FakeEvdevFileSystem(const FakeEvdevFileSystem&) = delete;
    FakeEvdevFileSystem& operator=(const FakeEvdevFileSystem&) = delete;

    // Describes a new device and returns its number N. Its file "eventN" exists once the test has
    // created it through the mount (mknod), so that the kernel tells inotify watchers; it goes away
    // when the test unlinks it.
    int prepare(FakeDeviceKind kind, std::string name);
    void deny(int device);
    void emit(int device, const std::vector<input_event>& events);
    void flood(int device);
    std::vector<int> requested_clocks(int device) const;
    bool wait_for_waiting_reader(int device, std::chrono::milliseconds timeout);

private:
    friend struct FakeEvdevOperations;

    enum class Presence { Prepared, Present, Removed };
    struct Device {
        FakeDeviceKind kind;
        std::string name;
        std::string file_name;
        Presence presence = Presence::Prepared;
        bool denied = false;
        bool flooding = false;
        std::vector<int> clocks;
    };
    struct OpenFile {
        int device;
        std::deque<input_event> queue;
        fuse_pollhandle* poll = nullptr; // the kernel's poll() waiting to hear of a change
    };

    void serve();
    // Wakes the file's poll, if one waits.
    void wake(OpenFile& file);
    // Answers a read at once: the whole events that fit (a flooding device's motion after its
    // queue), ENODEV once the device is removed, EAGAIN when there are none. A read is never kept waiting: a request
    // this server holds would leave the test process unkillable (the kernel waits uninterruptibly for an answer that
    // the killed server thread can no longer give).
    void answer_read(OpenFile& file, fuse_req* request, std::size_t size);

    bool has_waiting_reader(int device) const;

    mutable std::mutex mutex_;
    std::condition_variable reader_waits_; // a poll has begun to wait
    std::vector<Device> devices_;
    std::map<std::uint64_t, OpenFile> files_;
    std::uint64_t next_file_ = 1;
    fuse_session* session_ = nullptr;
    int stop_fd_ = -1;
    std::thread thread_;
};

} // namespace mirvane::test
