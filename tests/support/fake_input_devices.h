// Fake evdev input devices for tests on machines that have none (no /dev/input, no uinput): files
// event0, event1, ... in a FUSE file system mounted on a temporary folder, which libevdev opens,
// queries and reads like /dev/input/event*.
#pragma once

#include <chrono>
#include <linux/input.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/time.h>
#include <vector>

namespace mirvane::test {

class FakeEvdevFileSystem;
enum class FakeDeviceKind;

// Mounts the file system in its constructor and serves it on a thread of its own; the destructor
// stops that thread and unmounts, also while test code still holds device files open (their calls
// then fail with ENOTCONN). Every method is called from test threads, never from a FUSE callback;
// the methods that add or remove a device make a system call on the mount, so they must not run
// while the caller holds a lock that the file's readers need.
//
// Like evdev, each open file has its own queue: a reader sees the events emitted after it opened.
// Reads return whole input_events; reads of an empty queue fail with EAGAIN at once, with or without
// O_NONBLOCK (a read the server held back would make the test process unkillable should a test hang
// and be killed): wait with poll(), which reports POLLIN when the queue has events. EVIOCGRAB
// cannot reach the file system (FUSE passes only ioctls whose argument is a sized pointer), so
// nothing can grab.
class FakeInputDevices {
public:
    // Thrown by the constructor where FUSE cannot be used (no /dev/fuse, no right to mount).
    class Unavailable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    FakeInputDevices();
    ~FakeInputDevices();
    FakeInputDevices(const FakeInputDevices&) = delete;
    FakeInputDevices& operator=(const FakeInputDevices&) = delete;

    // The mounted folder, which holds the devices' files.
    const std::string& folder() const { return folder_; }
    // folder()/eventN for device N.
    std::string path(int device) const;

    // Adds a device and returns its number N: the file eventN appears in the folder as a file
    // created there would, so an inotify watch on the folder reports IN_CREATE. The keyboard has
    // every key below BTN_MISC (KEY_F1..KEY_F12 among them), MSC_SCAN and autorepeat; the mouse has
    // BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, REL_X, REL_Y, REL_WHEEL, REL_HWHEEL and
    // their high-resolution wheel codes.
    int add_keyboard(std::string name);
    int add_mouse(std::string name);
    // A touchpad that is a clickpad: BTN_LEFT for its press, BTN_TOUCH and BTN_TOOL_FINGER for a
    // finger's touch, ABS_X and ABS_Y (0 to 1000) and ABS_PRESSURE.
    int add_touchpad(std::string name);
    // A pen tablet: BTN_TOOL_PEN while the pen is near, BTN_TOUCH for its tip, BTN_STYLUS and
    // BTN_STYLUS2 for its buttons, ABS_X and ABS_Y (0 to 1000) and ABS_PRESSURE.
    int add_tablet_pen(std::string name);
    // From now on, opening the device fails with EACCES (the tests run as root, so a file mode
    // alone would not stop them).
    void deny_access(int device);
    // Unplugs the device: its file goes away (IN_DELETE), reads of files already open fail with
    // ENODEV and poll() reports POLLERR | POLLHUP on them.
    void remove(int device);

    // Queues `events` as they are, times included, for every reader that has the device open.
    void emit(int device, const std::vector<input_event>& events);
    // From now on the device writes faster than anyone reads it, as a program's own device may:
    // its files never run dry, each read after what was emitted before getting as many REL_X
    // reports (one pixel, stamped with the time of the read) as it has room for.
    void flood(int device);
    // These emit one change followed by SYN_REPORT, all stamped with `time`.
    // `value` is 1 for a press, 0 for a release, 2 for an autorepeat.
    void key(int device, int code, int value, timeval time = monotonic_now());
    void button(int device, int code, int value, timeval time = monotonic_now()) { key(device, code, value, time); }
    // Wheel steps away from the user (negative: towards) as REL_WHEEL plus REL_WHEEL_HI_RES (120 a
    // step), as the kernel reports them; hwheel: steps to the right with REL_HWHEEL(_HI_RES).
    void wheel(int device, int steps, timeval time = monotonic_now());
    void hwheel(int device, int steps, timeval time = monotonic_now());
    // Moves the pointer with REL_X and REL_Y (only the nonzero ones, as a mouse reports them).
    void rel_move(int device, int dx, int dy, timeval time = monotonic_now());
    // A finger at (x, y) on a touchpad: ABS_X and ABS_Y in one report.
    void abs_move(int device, int x, int y, timeval time = monotonic_now());

    // The clocks that readers of the device asked for with EVIOCSCLOCKID, in order. Event times
    // are the ones emitted, whatever the clock asked for.
    std::vector<int> requested_clocks(int device) const;

    // Waits until a reader of the device waits for its events: it polled the file, found nothing and
    // has not been woken since (its poll() may have timed out meanwhile). Then what the test does
    // next reaches a reader that sleeps in poll(). False after `timeout`.
    bool wait_for_waiting_reader(int device, std::chrono::milliseconds timeout);

    // Now on CLOCK_MONOTONIC, the clock the helpers stamp events with by default.
    static timeval monotonic_now();

private:
    int add_device(FakeDeviceKind kind, std::string name);

    std::string folder_;
    std::unique_ptr<FakeEvdevFileSystem> file_system_;
};

} // namespace mirvane::test
