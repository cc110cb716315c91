// What a fake evdev device says about itself: the answers to the ioctls that read a device's name,
// ids and capabilities, which libevdev_new_from_fd asks when it opens a device.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mirvane::test {

enum class FakeDeviceKind { Keyboard, Mouse, Touchpad, TabletPen };

struct QueryAnswer {
    int result = 0;         // the ioctl's return value, or -errno
    std::vector<char> data; // what the caller's buffer receives
};

// Answers the evdev ioctl `request` that reads a description (EVIOCGNAME, EVIOCGID, EVIOCGBIT, ...)
// for a device of `kind` named `name`, with at most `out_size` bytes of data, as the kernel's evdev
// driver would. Requests that are not such a query get -ENOTTY.
QueryAnswer answer_query(FakeDeviceKind kind, const std::string& name, unsigned int request, std::size_t out_size);

} // namespace mirvane::test
