#include "support/fake_input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <libevdev/libevdev.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::test {
namespace {

constexpr int kWaitMs = 5000; // an upper bound only: every wait ends as soon as its event comes

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A device opened the way the program's reader opens one.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_.get() < 0) {
            ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
            return;
        }
        int rc = libevdev_new_from_fd(fd_.get(), &dev_);
        if (rc < 0)
            ADD_FAILURE() << "libevdev_new_from_fd: " << std::strerror(-rc);
    }
    ~Reader() { libevdev_free(dev_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    libevdev* dev() const { return dev_; }
    int fd() const { return fd_.get(); }

    // What poll() reports within the bounded wait (0 when nothing).
    short wait(int timeout_ms = kWaitMs) const {
        pollfd p{fd_.get(), POLLIN, 0};
        return poll(&p, 1, timeout_ms) == 1 ? p.revents : 0;
    }

    // Waits until readable, then reads with libevdev until the queue is empty.
    std::vector<input_event> read_all() const {
        std::vector<input_event> events;
        if ((wait() & POLLIN) == 0)
            return events;
        input_event event{};
        int rc;
        while ((rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &event)) == LIBEVDEV_READ_STATUS_SUCCESS)
            events.push_back(event);
        EXPECT_EQ(rc, -EAGAIN);
        return events;
    }

private:
    Fd fd_;
    libevdev* dev_ = nullptr;
};

struct Event {
    int type;
    int code;
    int value;
    long sec = 5;
    long usec = 250;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << libevdev_event_type_get_name(e.type) << " " << libevdev_event_code_get_name(e.type, e.code)
               << " " << e.value << " @" << e.sec << "." << e.usec << "}";
}

std::vector<Event> simplified(const std::vector<input_event>& events) {
    std::vector<Event> out;
    for (const input_event& e : events)
        out.push_back({e.type, e.code, e.value, e.input_event_sec, e.input_event_usec});
    return out;
}

bool mounted(const std::string& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == folder)
            return true;
    }
    return false;
}

class FakeInputDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            devices_.emplace();
        } catch (const FakeInputDevices::Unavailable& e) {
            GTEST_SKIP() << "FUSE is not usable here: " << e.what();
        }
    }

    std::optional<FakeInputDevices> devices_;
};

TEST_F(FakeInputDevicesTest, LibevdevSeesEachKindsNameIdsAndCapabilities) {
    struct Case {
        std::function<int(FakeInputDevices&)> add;
        const char* name;
        int product;
        std::vector<std::pair<int, int>> has;
        std::vector<std::pair<int, int>> lacks;
    };
    const std::vector<Case> cases{
        {[](FakeInputDevices& d) { return d.add_keyboard("Fake Keyboard"); },
         "Fake Keyboard",
         1,
         {{EV_KEY, KEY_A},
          {EV_KEY, KEY_ESC},
          {EV_KEY, KEY_F1},
          {EV_KEY, KEY_F12},
          {EV_KEY, KEY_LEFTSHIFT},
          {EV_KEY, KEY_SPACE},
          {EV_MSC, MSC_SCAN},
          {EV_SYN, SYN_REPORT}},
         {{EV_KEY, BTN_LEFT}, {EV_REL, REL_WHEEL}, {EV_ABS, ABS_X}}},
        {[](FakeInputDevices& d) { return d.add_mouse("Fake Mouse"); },
         "Fake Mouse",
         2,
         {{EV_KEY, BTN_LEFT},
          {EV_KEY, BTN_RIGHT},
          {EV_KEY, BTN_MIDDLE},
          {EV_KEY, BTN_SIDE},
          {EV_KEY, BTN_EXTRA},
          {EV_REL, REL_X},
          {EV_REL, REL_Y},
          {EV_REL, REL_WHEEL},
          {EV_REL, REL_HWHEEL},
          {EV_REL, REL_WHEEL_HI_RES},
          {EV_REL, REL_HWHEEL_HI_RES}},
         {{EV_KEY, KEY_A}, {EV_KEY, BTN_TOUCH}, {EV_ABS, ABS_X}, {EV_MSC, MSC_SCAN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(devices_->path(c.add(*devices_)));
        ASSERT_NE(reader.dev(), nullptr);
        EXPECT_STREQ(libevdev_get_name(reader.dev()), c.name);
        EXPECT_EQ(libevdev_get_id_bustype(reader.dev()), BUS_VIRTUAL);
        EXPECT_EQ(libevdev_get_id_product(reader.dev()), c.product);
        EXPECT_EQ(libevdev_get_driver_version(reader.dev()), EV_VERSION);
        EXPECT_EQ(libevdev_get_phys(reader.dev()), nullptr);
        for (auto [type, code] : c.has)
            EXPECT_TRUE(libevdev_has_event_code(reader.dev(), type, code)) << libevdev_event_code_get_name(type, code);
        for (auto [type, code] : c.lacks)
            EXPECT_FALSE(libevdev_has_event_code(reader.dev(), type, code)) << libevdev_event_code_get_name(type, code);
        for (int code = KEY_ESC; code <= KEY_F12; ++code)
            EXPECT_EQ(libevdev_get_event_value(reader.dev(), EV_KEY, code), 0) << "key " << code << " held";
    }
}

TEST_F(FakeInputDevicesTest, KeyboardReportsAutorepeatSettings) {
    Reader reader(devices_->path(devices_->add_keyboard("Keyboard")));
    ASSERT_NE(reader.dev(), nullptr);
    EXPECT_TRUE(libevdev_has_event_type(reader.dev(), EV_REP));
    int delay = 0, period = 0;
    ASSERT_EQ(libevdev_get_repeat(reader.dev(), &delay, &period), 0);
    EXPECT_EQ(delay, 250);
    EXPECT_EQ(period, 33);
}

TEST_F(FakeInputDevicesTest, ReaderGetsEmittedFramesInOrderWithTheirTimes) {
    const timeval t{5, 250};
    struct Case {
        const char* what;
        bool on_mouse;
        std::function<void(FakeInputDevices&, int)> emit;
        std::vector<Event> expected;
    };
    const std::vector<Case> cases{
        {"key press",
         false,
         [&](FakeInputDevices& d, int n) { d.key(n, KEY_F12, 1, t); },
         {{EV_KEY, KEY_F12, 1}, {EV_SYN, SYN_REPORT, 0}}},
        {"key repeat and release",
         false,
         [&](FakeInputDevices& d, int n) {
             d.key(n, KEY_A, 1, t);
             d.key(n, KEY_A, 2, {6, 0});
             d.key(n, KEY_A, 0, {7, 999999});
         },
         {{EV_KEY, KEY_A, 1},
          {EV_SYN, SYN_REPORT, 0},
          {EV_KEY, KEY_A, 2, 6, 0},
          {EV_SYN, SYN_REPORT, 0, 6, 0},
          {EV_KEY, KEY_A, 0, 7, 999999},
          {EV_SYN, SYN_REPORT, 0, 7, 999999}}},
        {"button",
         true,
         [&](FakeInputDevices& d, int n) { d.button(n, BTN_SIDE, 1, t); },
         {{EV_KEY, BTN_SIDE, 1}, {EV_SYN, SYN_REPORT, 0}}},
        {"wheel away",
         true,
         [&](FakeInputDevices& d, int n) { d.wheel(n, 2, t); },
         {{EV_REL, REL_WHEEL, 2}, {EV_REL, REL_WHEEL_HI_RES, 240}, {EV_SYN, SYN_REPORT, 0}}},
        {"wheel left",
         true,
         [&](FakeInputDevices& d, int n) { d.hwheel(n, -1, t); },
         {{EV_REL, REL_HWHEEL, -1}, {EV_REL, REL_HWHEEL_HI_RES, -120}, {EV_SYN, SYN_REPORT, 0}}},
        {"move",
         true,
         [&](FakeInputDevices& d, int n) { d.rel_move(n, 3, -4, t); },
         {{EV_REL, REL_X, 3}, {EV_REL, REL_Y, -4}, {EV_SYN, SYN_REPORT, 0}}},
        {"vertical move",
         true,
         [&](FakeInputDevices& d, int n) { d.rel_move(n, 0, 7, t); },
         {{EV_REL, REL_Y, 7}, {EV_SYN, SYN_REPORT, 0}}},
        {"raw events",
         true,
         [&](FakeInputDevices& d, int n) {
             input_event press{{9, 1}, EV_KEY, BTN_LEFT, 1};
             input_event report{{9, 1}, EV_SYN, SYN_REPORT, 0};
             d.emit(n, {press, report});
         },
         {{EV_KEY, BTN_LEFT, 1, 9, 1}, {EV_SYN, SYN_REPORT, 0, 9, 1}}},
    };
    int keyboard = devices_->add_keyboard("Keyboard");
    int mouse = devices_->add_mouse("Mouse");
    Reader keyboard_reader(devices_->path(keyboard));
    Reader mouse_reader(devices_->path(mouse));
    ASSERT_NE(keyboard_reader.dev(), nullptr);
    ASSERT_NE(mouse_reader.dev(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reader& reader = c.on_mouse ? mouse_reader : keyboard_reader;
        const Reader& other = c.on_mouse ? keyboard_reader : mouse_reader;
        EXPECT_EQ(reader.wait(0), 0) << "readable before anything was emitted";
        c.emit(*devices_, c.on_mouse ? mouse : keyboard);
        EXPECT_EQ(simplified(reader.read_all()), c.expected);
        EXPECT_EQ(other.wait(0), 0) << "the other device got the events too";
    }
}

TEST_F(FakeInputDevicesTest, EachReaderGetsTheEventsEmittedAfterItOpened) {
    int keyboard = devices_->add_keyboard("Keyboard");
    Reader early(devices_->path(keyboard));
    devices_->key(keyboard, KEY_1, 1, {1, 0});
    Reader late(devices_->path(keyboard));
    devices_->key(keyboard, KEY_2, 1, {2, 0});

    EXPECT_EQ(simplified(early.read_all()), (std::vector<Event>{{EV_KEY, KEY_1, 1, 1, 0},
                                                                {EV_SYN, SYN_REPORT, 0, 1, 0},
                                                                {EV_KEY, KEY_2, 1, 2, 0},
                                                                {EV_SYN, SYN_REPORT, 0, 2, 0}}));
    EXPECT_EQ(simplified(late.read_all()),
              (std::vector<Event>{{EV_KEY, KEY_2, 1, 2, 0}, {EV_SYN, SYN_REPORT, 0, 2, 0}}));
}

TEST_F(FakeInputDevicesTest, ReadsReturnWholeEventsAndReadsOfNothingFailWithEagain) {
    int keyboard = devices_->add_keyboard("Keyboard");
    Fd fd(open(devices_->path(keyboard).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    Fd blocking_fd(open(devices_->path(keyboard).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(blocking_fd.get(), 0);
    input_event events[4];
    for (int f : {fd.get(), blocking_fd.get()}) {
        errno = 0;
        EXPECT_EQ(read(f, events, sizeof events), -1);
        EXPECT_EQ(errno, EAGAIN);
    }

    devices_->key(keyboard, KEY_B, 1); // two events
    EXPECT_EQ(read(fd.get(), events, sizeof(input_event) - 1), -1) << "a part of an event was read";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(read(fd.get(), events, sizeof(input_event) + 5), static_cast<ssize_t>(sizeof(input_event)));
    EXPECT_EQ(events[0].code, KEY_B);
    EXPECT_EQ(read(fd.get(), events, sizeof events), static_cast<ssize_t>(sizeof(input_event)));
    EXPECT_EQ(events[0].code, SYN_REPORT);
}

// The program's reader sleeps in one poll() on several devices: a change on one of them wakes it,
// and poll() says which.
TEST_F(FakeInputDevicesTest, SleepingPollWakesForTheDeviceThatChanged) {
    struct Case {
        const char* what;
        std::function<void(FakeInputDevices&, int)> change;
        short revents;
    };
    const std::vector<Case> cases{
        {"key", [](FakeInputDevices& d, int n) { d.key(n, KEY_Z, 1); }, POLLIN},
        {"unplugged", [](FakeInputDevices& d, int n) { d.remove(n); }, POLLERR | POLLHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int quiet = devices_->add_mouse("Quiet");
        int changing = devices_->add_keyboard("Changing");
        Reader quiet_reader(devices_->path(quiet));
        Reader changing_reader(devices_->path(changing));
        pollfd fds[2] = {{quiet_reader.fd(), POLLIN, 0}, {changing_reader.fd(), POLLIN, 0}};
        // A poll() that times out looks at its files once more, and would see the change even if it
        // never woke up: so it sleeps twice as long as the test waits for it.
        auto woken = std::async(std::launch::async, [&] { return poll(fds, 2, 2 * kWaitMs); });

        ASSERT_TRUE(devices_->wait_for_waiting_reader(changing, std::chrono::milliseconds(kWaitMs)));
        c.change(*devices_, changing);
        ASSERT_EQ(woken.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready)
            << "the change did not wake the sleeping poll()";
        ASSERT_EQ(woken.get(), 1);
        EXPECT_EQ(fds[0].revents, 0);
        EXPECT_EQ(fds[1].revents & (POLLIN | POLLERR | POLLHUP), c.revents);
    }
}

TEST_F(FakeInputDevicesTest, InotifyReportsDevicesPluggedAndUnpluggedWhileWatching) {
    Fd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0);
    ASSERT_GE(inotify_add_watch(watch.get(), devices_->folder().c_str(), IN_CREATE | IN_DELETE), 0);
    auto next_change = [&]() -> std::pair<std::string, std::uint32_t> {
        pollfd p{watch.get(), POLLIN, 0};
        if (poll(&p, 1, kWaitMs) != 1)
            return {"(nothing)", 0};
        alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
        if (read(watch.get(), buffer, sizeof buffer) <= 0)
            return {"(read failed)", 0};
        const auto* event = reinterpret_cast<const inotify_event*>(buffer);
        return {event->len > 0 ? event->name : "", event->mask};
    };

    int keyboard = devices_->add_keyboard("Keyboard");
    EXPECT_EQ(next_change(), std::make_pair(std::string("event0"), std::uint32_t{IN_CREATE}));
    int mouse = devices_->add_mouse("Mouse");
    EXPECT_EQ(next_change(), std::make_pair(std::string("event1"), std::uint32_t{IN_CREATE}));
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(devices_->folder()))
        listed.push_back(entry.path().filename());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"event0", "event1"}));
    struct stat st {};
    ASSERT_EQ(stat(devices_->path(mouse).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, S_IFREG | 0660);

    devices_->remove(keyboard);
    EXPECT_EQ(next_change(), std::make_pair(std::string("event0"), std::uint32_t{IN_DELETE}));
}

TEST_F(FakeInputDevicesTest, DeniedDeviceFailsToOpenWithEacces) {
    int allowed = devices_->add_keyboard("Allowed");
    int denied = devices_->add_mouse("Denied");
    Fd opened_before(open(devices_->path(denied).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(opened_before.get(), 0);
    devices_->deny_access(denied);

    errno = 0;
    EXPECT_EQ(open(devices_->path(denied).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), -1);
    EXPECT_EQ(errno, EACCES);
    Fd still_allowed(open(devices_->path(allowed).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_GE(still_allowed.get(), 0) << std::strerror(errno);
    devices_->wheel(denied, 1);
    pollfd p{opened_before.get(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, kWaitMs), 1) << "a file opened before the denial stopped working";
}

TEST_F(FakeInputDevicesTest, RemovedDeviceReportsHangupToPollAndNodevToReads) {
    int mouse = devices_->add_mouse("Mouse");
    int keyboard = devices_->add_keyboard("Keyboard");
    Reader reader(devices_->path(mouse));
    Reader survivor(devices_->path(keyboard));
    ASSERT_NE(reader.dev(), nullptr);
    EXPECT_EQ(reader.wait(0), 0);

    devices_->remove(mouse);
    EXPECT_EQ(reader.wait(0) & (POLLERR | POLLHUP), POLLERR | POLLHUP);

    input_event event{};
    EXPECT_EQ(libevdev_next_event(reader.dev(), LIBEVDEV_READ_FLAG_NORMAL, &event), -ENODEV);
    EXPECT_EQ(read(reader.fd(), &event, sizeof event), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(ioctl(reader.fd(), EVIOCGNAME(sizeof event), &event), -1);
    EXPECT_EQ(errno, ENODEV);
    struct stat st {};
    EXPECT_EQ(stat(devices_->path(mouse).c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(survivor.wait(0), 0) << "the other device was unplugged too";
}

TEST_F(FakeInputDevicesTest, IoctlsOutsideTheDescriptionAreRefusedOrRecorded) {
    int keyboard = devices_->add_keyboard("Keyboard");
    Reader reader(devices_->path(keyboard));
    ASSERT_NE(reader.dev(), nullptr);
    EXPECT_EQ(libevdev_set_clock_id(reader.dev(), CLOCK_MONOTONIC), 0);

    struct Case {
        const char* what;
        unsigned long request;
        int argument;
        int error;
    };
    const std::vector<Case> cases{
        {"boot time clock", EVIOCSCLOCKID, CLOCK_BOOTTIME, 0},
        {"unknown clock", EVIOCSCLOCKID, 12345, EINVAL},
        {"keycode table", EVIOCGKEYCODE, 0, ENOTTY},
        {"force feedback count", EVIOCGEFFECTS, 0, ENOTTY},
        {"not an evdev request", _IOR('X', 1, int), 0, ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int argument[2] = {c.argument, 0};
        errno = 0;
        EXPECT_EQ(ioctl(reader.fd(), c.request, argument), c.error == 0 ? 0 : -1);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(devices_->requested_clocks(keyboard), (std::vector<int>{CLOCK_MONOTONIC, CLOCK_BOOTTIME}));
}

TEST_F(FakeInputDevicesTest, DestroyingUnmountsEvenWithFilesStillOpen) {
    std::string folder = devices_->folder();
    ASSERT_TRUE(mounted(folder));
    int keyboard = devices_->add_keyboard("Keyboard");
    Fd fd(open(devices_->path(keyboard).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    pollfd p{fd.get(), POLLIN, 0};
    auto woken = std::async(std::launch::async, [&] { return poll(&p, 1, 2 * kWaitMs); });
    ASSERT_TRUE(devices_->wait_for_waiting_reader(keyboard, std::chrono::milliseconds(kWaitMs)));

    devices_.reset();

    EXPECT_FALSE(mounted(folder));
    EXPECT_FALSE(std::filesystem::exists(folder));
    ASSERT_EQ(woken.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready)
        << "a poll() sleeping on the device slept on";
    EXPECT_EQ(woken.get(), 1);
    input_event event{};
    errno = 0;
    EXPECT_EQ(read(fd.get(), &event, sizeof event), -1);
    EXPECT_EQ(errno, ENOTCONN);
}

} // namespace
} // namespace mirvane::test
