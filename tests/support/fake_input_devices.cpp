#include "support/fake_input_devices.h"

#include "support/fake_evdev_file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::test {
namespace {

struct Change {
    int type;
    int code;
    int value;
};

// One frame: the changes, then SYN_REPORT, all at `time`.
std::vector<input_event> frame(timeval time, const std::vector<Change>& changes) {
    std::vector<input_event> events;
    for (const Change& change : changes) {
        input_event event{};
        event.input_event_sec = time.tv_sec;
        event.input_event_usec = time.tv_usec;
        event.type = static_cast<unsigned short>(change.type);
        event.code = static_cast<unsigned short>(change.code);
        event.value = change.value;
        events.push_back(event);
    }
    input_event report{};
    report.input_event_sec = time.tv_sec;
    report.input_event_usec = time.tv_usec;
    report.type = EV_SYN;
    report.code = SYN_REPORT;
    events.push_back(report);
    return events;
}

// The fake device file systems whose server has gone (a test killed by its timeout leaves its
// mount behind, answering every call with ENOTCONN) are unmounted and their folders removed. Live
// ones, another test's, answer and are left alone.
void remove_dead_mounts() {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        struct stat status {};
        if (!point.starts_with("/tmp/mirvane-input-") || stat(point.c_str(), &status) == 0 || errno != ENOTCONN)
            continue;
        if (umount2(point.c_str(), MNT_DETACH) != 0) {
            // Not root: the mount was made through fusermount3, which unmounts the user's own.
            const std::string command = "fusermount3 -u -z " + point + " 2>/dev/null";
            if (std::system(command.c_str()) != 0)
                continue;
        }
        rmdir(point.c_str());
    }
}

} // namespace

FakeInputDevices::FakeInputDevices() {
    remove_dead_mounts();
    std::string pattern = "/tmp/mirvane-input-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    folder_ = pattern;
    try {
        file_system_ = std::make_unique<FakeEvdevFileSystem>(folder_);
    } catch (...) {
        rmdir(folder_.c_str());
        throw;
    }
}

FakeInputDevices::~FakeInputDevices() {
    file_system_.reset();
    rmdir(folder_.c_str());
}

std::string FakeInputDevices::path(int device) const {
    return folder_ + "/event" + std::to_string(device);
}

int FakeInputDevices::add_keyboard(std::string name) {
    return add_device(FakeDeviceKind::Keyboard, std::move(name));
}

int FakeInputDevices::add_mouse(std::string name) {
    return add_device(FakeDeviceKind::Mouse, std::move(name));
}

int FakeInputDevices::add_touchpad(std::string name) {
    return add_device(FakeDeviceKind::Touchpad, std::move(name));
}

int FakeInputDevices::add_tablet_pen(std::string name) {
    return add_device(FakeDeviceKind::TabletPen, std::move(name));
}

int FakeInputDevices::add_device(FakeDeviceKind kind, std::string name) {
    int device = file_system_->prepare(kind, std::move(name));
    // Made through the mount, so that the kernel reports the new file to inotify watchers.
    if (mknod(path(device).c_str(), S_IFREG | 0660, 0) != 0)
        throw std::runtime_error("cannot create " + path(device) + ": " + std::strerror(errno));
    return device;
}

void FakeInputDevices::deny_access(int device) {
    file_system_->deny(device);
}

void FakeInputDevices::remove(int device) {
    if (unlink(path(device).c_str()) != 0)
        throw std::runtime_error("cannot remove " + path(device) + ": " + std::strerror(errno));
}

void FakeInputDevices::flood(int device) {
    file_system_->flood(device);
}

void FakeInputDevices::emit(int device, const std::vector<input_event>& events) {
    file_system_->emit(device, events);
}

void FakeInputDevices::key(int device, int code, int value, timeval time) {
    emit(device, frame(time, {{EV_KEY, code, value}}));
}

void FakeInputDevices::wheel(int device, int steps, timeval time) {
    emit(device, frame(time, {{EV_REL, REL_WHEEL, steps}, {EV_REL, REL_WHEEL_HI_RES, steps * 120}}));
}

void FakeInputDevices::hwheel(int device, int steps, timeval time) {
    emit(device, frame(time, {{EV_REL, REL_HWHEEL, steps}, {EV_REL, REL_HWHEEL_HI_RES, steps * 120}}));
}

void FakeInputDevices::rel_move(int device, int dx, int dy, timeval time) {
    std::vector<Change> changes;
    if (dx != 0)
        changes.push_back({EV_REL, REL_X, dx});
    if (dy != 0)
        changes.push_back({EV_REL, REL_Y, dy});
    emit(device, frame(time, changes));
}

void FakeInputDevices::abs_move(int device, int x, int y, timeval time) {
    emit(device, frame(time, {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}}));
}

std::vector<int> FakeInputDevices::requested_clocks(int device) const {
    return file_system_->requested_clocks(device);
}

bool FakeInputDevices::wait_for_waiting_reader(int device, std::chrono::milliseconds timeout) {
    return file_system_->wait_for_waiting_reader(device, timeout);
}

timeval FakeInputDevices::monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return {now.tv_sec, now.tv_nsec / 1000};
}

} // namespace mirvane::test
