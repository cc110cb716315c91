#include "platform/linux/evdev_devices.h"

#include "engine/input_hooks.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mirvane {

struct EvdevDevices::Device {
    std::string name;
    int fd = -1;
    libevdev* evdev = nullptr;
    ~Device() {
        libevdev_free(evdev);
        if (fd >= 0)
            close(fd);
    }
};

namespace {

bool is_event_node(const std::string& name) {
    return name.starts_with("event") && name.size() > 5 && name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// A keyboard (it has letter keys or function keys), a pointer with buttons or a wheel, or one that
// points absolutely (a touchpad, a tablet, a touchscreen): not a power button, a lid switch or a
// sensor.
bool is_keyboard_or_pointer(libevdev* evdev) {
    return libevdev_has_event_code(evdev, EV_KEY, KEY_A) || libevdev_has_event_code(evdev, EV_KEY, KEY_F8) ||
           libevdev_has_event_code(evdev, EV_KEY, BTN_LEFT) || libevdev_has_event_code(evdev, EV_REL, REL_WHEEL) ||
           (libevdev_has_event_code(evdev, EV_ABS, ABS_X) && libevdev_has_event_code(evdev, EV_KEY, BTN_TOUCH));
}

// How many events one device may hand on in one turn of the reading thread: a device that sends
// faster than they are read (a flood from a program's own device) keeps the others waiting no
// longer than this.
constexpr int EVENTS_PER_TURN = 256;

} // namespace

std::string input_devices_folder() {
    const char* folder = std::getenv("MIRVANE_INPUT_DEVICES");
    return folder != nullptr && *folder != '\0' ? folder : "/dev/input";
}

std::string input_access_advice(const std::string& folder) {
    // Said in full once; a short reminder after that.
    static std::atomic<bool> given{false};
    if (given.exchange(true))
        return "Mirvane ne peut pas lire le clavier et la souris (" + folder +
               "/event*) : il faut que votre utilisateur soit membre du groupe « input ».";
    return "Mirvane ne peut pas lire le clavier et la souris (" + folder +
           "/event*), ce dont il a besoin dans une session Wayland pour enregistrer et pour ses raccourcis F8, "
           "F12 et F10. Pour le lui permettre, ajoutez votre utilisateur au groupe « input » (sudo adduser " +
           "$USER input) puis reconnectez-vous ; sachez qu'alors tout programme que vous lancez peut lire ce que "
           "vous tapez, mots de passe compris. La lecture des scripts et les boutons de la fenêtre fonctionnent "
           "sans cela.";
}

EvdevDevices::EvdevDevices(std::string folder) : folder_(std::move(folder)) {}

EvdevDevices::~EvdevDevices() {
    std::vector<int> numbers;
    {
        std::lock_guard lock(mutex_);
        for (const Subscriber& subscriber : subscribers_)
            numbers.push_back(subscriber.number);
    }
    for (int number : numbers)
        unsubscribe(number);
    stop_thread();
}

int EvdevDevices::subscribe(EventHandler on_event, FailureHandler on_failure) {
    std::lock_guard control(control_);
    std::unique_lock lock(mutex_);
    if (!reading_) {
        // Not started yet, or ended by a failure: the devices are opened afresh.
        lock.unlock();
        stop_thread();
        open_devices();
        lock.lock();
        reading_ = true;
        thread_ = std::thread([this] { run(); });
    }
    const int number = next_number_++;
    subscribers_.push_back({number, std::move(on_event), std::move(on_failure)});
    return number;
}

void EvdevDevices::unsubscribe(int subscription) {
    std::lock_guard control(control_);
    std::unique_lock lock(mutex_);
    const auto subscribed = [&] {
        return std::ranges::any_of(subscribers_, [&](const Subscriber& s) { return s.number == subscription; });
    };
    if (!subscribed())
        return;
    if (reading_) {
        // The thread hands on what the devices hold, then lets the subscriber go.
        leaving_.push_back(subscription);
        std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        turned_.wait(lock, [&] { return !reading_ || !subscribed(); });
    }
    std::erase_if(subscribers_, [&](const Subscriber& s) { return s.number == subscription; });
    std::erase(leaving_, subscription);
    const bool last = subscribers_.empty();
    lock.unlock();
    if (last)
        stop_thread();
}

void EvdevDevices::stop_thread() {
    if (thread_.joinable())
        thread_.join();
    devices_.clear();
    denied_ = 0;
    touch_devices_ = false;
    for (int* fd : {&inotify_, &wake_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void EvdevDevices::open_devices() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0 ||
        inotify_add_watch(inotify_, folder_.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) {
        int error = errno;
        stop_thread();
        throw HookError("impossible de surveiller " + folder_ + " : " + std::strerror(error));
    }
    // Watched before it is listed: a device that appears in between is seen either way.
    if (DIR* dir = opendir(folder_.c_str())) {
        while (dirent* entry = readdir(dir))
            if (is_event_node(entry->d_name))
                open_device(entry->d_name, true);
        closedir(dir);
    }
    if (devices_.empty() && denied_ > 0) {
        stop_thread();
        throw HookError(input_access_advice(folder_));
    }
}

void EvdevDevices::open_device(const std::string& name, bool at_start) {
    for (const auto& device : devices_)
        if (device->name == name)
            return;
    auto device = std::make_unique<Device>();
    device->name = name;
    device->fd = open((folder_ + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (device->fd < 0) {
        if (at_start && (errno == EACCES || errno == EPERM))
            ++denied_;
        return;
    }
    if (libevdev_new_from_fd(device->fd, &device->evdev) < 0 || !is_keyboard_or_pointer(device->evdev))
        return;
    if (libevdev_has_event_code(device->evdev, EV_KEY, BTN_TOUCH))
        touch_devices_ = true;
    // Event times on the monotonic clock, the one of the rest of the program.
    int clock = CLOCK_MONOTONIC;
    ioctl(device->fd, EVIOCSCLOCKID, &clock);
    devices_.push_back(std::move(device));
}

void EvdevDevices::hand_on(const input_event& event) {
    std::lock_guard lock(mutex_);
    for (const Subscriber& subscriber : subscribers_)
        subscriber.on_event(event);
}

void EvdevDevices::drop_device(int fd) {
    const auto found = std::ranges::find_if(devices_, [&](const auto& d) { return d->fd == fd; });
    if (found == devices_.end())
        return;
    // What it held is let go of, as the compositor does: a key held as its keyboard went does not
    // stay down for those who follow the keys.
    libevdev* evdev = (*found)->evdev;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(evdev, EV_KEY, code) && libevdev_get_event_value(evdev, EV_KEY, code) != 0) {
            input_event release{};
            release.input_event_sec = now.tv_sec;
            release.input_event_usec = now.tv_nsec / 1000;
            release.type = EV_KEY;
            release.code = static_cast<std::uint16_t>(code);
            release.value = 0;
            hand_on(release);
        }
    }
    devices_.erase(found);
}

void EvdevDevices::read_device(Device& device) {
    input_event event;
    int flag = LIBEVDEV_READ_FLAG_NORMAL;
    for (int count = 0; count < EVENTS_PER_TURN || flag == LIBEVDEV_READ_FLAG_SYNC; ++count) {
        int rc = libevdev_next_event(device.evdev, flag, &event);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // The device's buffer overflowed: what was lost is resent as the state's changes.
            flag = LIBEVDEV_READ_FLAG_SYNC;
        } else if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            if (event.type == EV_KEY || event.type == EV_REL || event.type == EV_ABS)
                hand_on(event);
        } else if (rc == -EAGAIN && flag == LIBEVDEV_READ_FLAG_SYNC) {
            flag = LIBEVDEV_READ_FLAG_NORMAL;
        } else {
            if (rc != -EAGAIN) // gone (unplugged) or broken
                drop_device(device.fd);
            return;
        }
    }
}

void EvdevDevices::run() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}});
        for (const auto& device : devices_)
            fds.push_back({device->fd, POLLIN, 0});
        // No timeout: the thread sleeps until there is input, a new device or a subscriber leaving.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            const std::string reason =
                std::string("la lecture du clavier et de la souris a échoué : ") + std::strerror(errno);
            std::lock_guard lock(mutex_);
            reading_ = false;
            for (const Subscriber& subscriber : subscribers_)
                if (subscriber.on_failure)
                    subscriber.on_failure(reason);
            turned_.notify_all();
            return;
        }
        if (fds[0].revents != 0) {
            std::uint64_t wakes;
            (void)!read(wake_, &wakes, sizeof wakes);
            // A subscriber leaves: what the devices hold already happened (a click just before the
            // F8 that stops a recording), so one turn of it is handed on first; a device that never
            // empties does not hold the leaving up.
            for (std::size_t i = 0; i < devices_.size();) {
                const std::size_t count = devices_.size();
                read_device(*devices_[i]);
                if (devices_.size() == count)
                    ++i;
            }
            std::lock_guard lock(mutex_);
            std::erase_if(subscribers_,
                          [&](const Subscriber& s) { return std::ranges::count(leaving_, s.number) > 0; });
            leaving_.clear();
            turned_.notify_all();
            if (subscribers_.empty()) {
                reading_ = false;
                return;
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            ssize_t length;
            while ((length = read(inotify_, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + length;) {
                    auto* change = reinterpret_cast<inotify_event*>(p);
                    if (change->len > 0 && is_event_node(change->name))
                        open_device(change->name, false);
                    p += sizeof(inotify_event) + change->len;
                }
            }
        }
        // Devices in the order polled; one dropped while reading shifts the rest, so it is found
        // again by its descriptor.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            for (const auto& device : devices_) {
                if (device->fd == fds[i].fd) {
                    if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                        drop_device(device->fd);
                    else
                        read_device(*device);
                    break;
                }
            }
        }
    }
}

} // namespace mirvane
