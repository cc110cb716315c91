// The keyboards and mice of the machine, observed through their evdev nodes (/dev/input/event*):
// in a Wayland session the only place where a program sees every key, button and wheel step,
// whichever application has the focus. Devices are read, never grabbed: the compositor and the
// applications get every event as before.
#pragma once

#include <linux/input.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mirvane {

// The folder of the evdev nodes: MIRVANE_INPUT_DEVICES when set (a test's fake devices), else
// /dev/input.
std::string input_devices_folder();

// The French reason when the user may not read the evdev nodes: in full the first time in the
// process (what to do about it, and what that means), a short reminder after that.
std::string input_access_advice(const std::string& folder);

// Reads every keyboard and pointing device in `folder`, and those that appear there later, on a
// thread of its own, and hands each key, button, relative and absolute axis event to `on_event` on
// that thread, with its time on the monotonic clock. Devices that go away are dropped. Should the
// reading itself fail, `on_failure` hears why (in French), once, on that thread, and the thread ends.
class EvdevDevices {
public:
    using EventHandler = std::function<void(const input_event& event)>;
    using FailureHandler = std::function<void(const std::string& reason)>;

    EvdevDevices(std::string folder, EventHandler on_event, FailureHandler on_failure);
    ~EvdevDevices();
    EvdevDevices(const EvdevDevices&) = delete;
    EvdevDevices& operator=(const EvdevDevices&) = delete;

    // Opens the devices there are and starts the thread. Throws HookError when the folder cannot
    // be watched, or when it has devices and none of them may be read (input_access_advice).
    void start();
    // Whether a device read points by touch (a touchpad, a touchscreen, a tablet's pen): GNOME
    // makes clicks and wheel steps of some touches (taps, two-finger scrolls) that the device does
    // not show. After start(), on the owner's thread.
    bool reads_touch_devices() const { return touch_devices_; }
    // Hands on what the devices already hold, then stops the thread and closes the devices; no
    // event is handed on once it returns. Idempotent.
    void stop();

private:
    struct Device;

    void open_device(const std::string& name, bool at_start);
    void read_device(Device& device);
    void run();

    std::string folder_;
    EventHandler on_event_;
    FailureHandler on_failure_;
    int inotify_ = -1;
    int wake_ = -1;                                // eventfd: stop() wakes the thread through it
    std::vector<std::unique_ptr<Device>> devices_; // the thread's own once it runs
    int denied_ = 0;                               // devices that could not be opened for want of access
    bool touch_devices_ = false;                   // one of the devices opened by start() points by touch
    std::thread thread_;
};

} // namespace mirvane
