#include "platform/sway/wlr_virtual_input.h"

#include "engine/input_synthesizer.h"
#include "platform/linux/socket_hangup_watch.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mirvane {
namespace {

constexpr const char* CLOSED = "sway a fermé la connexion de saisie virtuelle";
// How long the compositor may keep silent while this connection waits for it: far more than a
// loaded machine needs, so that only a compositor that no longer works ends a run.
constexpr auto LONGEST_SILENCE = std::chrono::seconds(25);
// How long the check at start waits for the compositor's globals, as long as the other back ends
// wait for their services' answers at start.
constexpr auto PROBE_SILENCE = std::chrono::seconds(1);
// One wheel step, in the compositor's scroll units, as a mouse wheel sends it.
constexpr double WHEEL_STEP = 15.0;

// Event times, in milliseconds of the monotonic clock, as the kernel stamps a device's events.
std::uint32_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

// The globals that a connection needs, as the registry announces them.
struct Globals {
    bool pointer_manager = false, keyboard_manager = false;
};

const wl_registry_listener PROBE_LISTENER = {
    [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        auto* found = static_cast<Globals*>(data);
        if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            found->pointer_manager = true;
        if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            found->keyboard_manager = true;
    },
    [](void*, wl_registry*, std::uint32_t) {}};

// A sealed-off file holding `text` and its terminating NUL, as the keymap request takes it.
int keymap_file(const std::string& text) {
    const int fd = memfd_create("mirvane-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        throw SynthesisError(std::string("impossible de préparer la disposition du clavier : ") + std::strerror(errno));
    const char* data = text.c_str();
    std::size_t left = text.size() + 1;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = errno;
            close(fd);
            throw SynthesisError(std::string("impossible de préparer la disposition du clavier : ") +
                                 std::strerror(error));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

const wl_callback_listener SYNC_LISTENER = {
    [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};

enum class SyncAnswer { Answered, Silent, Broken };

// Asks the compositor for a sync and dispatches what it sends until it answers (it answers in
// order: then every request before is performed), for at most `timeout`.
SyncAnswer wait_for_sync(wl_display* display, std::chrono::milliseconds timeout) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &SYNC_LISTENER, &done);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    SyncAnswer answer = SyncAnswer::Answered;
    while (!done) {
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            answer = SyncAnswer::Broken;
            break;
        }
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count()) + 1) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR)
                continue;
            answer = ready == 0 ? SyncAnswer::Silent : SyncAnswer::Broken;
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            answer = SyncAnswer::Broken;
            break;
        }
    }
    wl_callback_destroy(callback);
    return answer;
}

} // namespace

bool wlr_virtual_input_available() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    Globals found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &PROBE_LISTENER, &found);
    const bool answered = wait_for_sync(display, PROBE_SILENCE) == SyncAnswer::Answered;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && found.pointer_manager && found.keyboard_manager;
}

WlrVirtualInput::WlrVirtualInput(const std::string& keymap) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr)
        throw SynthesisError(std::string("impossible de se connecter au compositeur Wayland : ") +
                             std::strerror(errno));
    try {
        static const wl_registry_listener listener = {global, global_remove};
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &listener, this);
        // The globals, then what the outputs say of themselves.
        sync();
        sync();
        if (seat_ == nullptr || pointer_manager_ == nullptr || keyboard_manager_ == nullptr ||
            output_manager_ == nullptr)
            throw SynthesisError("le compositeur Wayland n'offre pas de souris et de clavier virtuels");
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager_, seat_);
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager_, seat_);
        // The compositor's end of the connection, seen at once, even in a long pause of the run.
        watch_ = std::make_unique<SocketHangupWatch>(wl_display_get_fd(display_), [this] { closed_now(); });
        set_keymap(keymap);
        sync();
    } catch (...) {
        disconnect();
        throw;
    }
}

WlrVirtualInput::~WlrVirtualInput() {
    if (!held_keys_.empty() || !held_buttons_.empty()) {
        try {
            for (std::uint32_t keycode : std::vector<std::uint32_t>(held_keys_))
                key(keycode, false);
            for (std::uint32_t button : std::vector<std::uint32_t>(held_buttons_))
                this->button(button, false);
            // A compositor that sees the connection close may drop what it has not read yet.
            sync();
        } catch (const SynthesisError&) {
            // The compositor is gone, and what the devices held with it.
        }
    }
    disconnect();
}

void WlrVirtualInput::disconnect() {
    watch_.reset();
    for (const auto& output : outputs_) {
        if (output->xdg != nullptr)
            zxdg_output_v1_destroy(output->xdg);
        wl_output_destroy(output->output);
    }
    outputs_.clear();
    if (pointer_ != nullptr)
        zwlr_virtual_pointer_v1_destroy(pointer_);
    if (keyboard_ != nullptr)
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (pointer_manager_ != nullptr)
        zwlr_virtual_pointer_manager_v1_destroy(pointer_manager_);
    if (keyboard_manager_ != nullptr)
        zwp_virtual_keyboard_manager_v1_destroy(keyboard_manager_);
    if (output_manager_ != nullptr)
        zxdg_output_manager_v1_destroy(output_manager_);
    if (seat_ != nullptr)
        wl_seat_destroy(seat_);
    if (registry_ != nullptr)
        wl_registry_destroy(registry_);
    pointer_ = nullptr;
    keyboard_ = nullptr;
    pointer_manager_ = nullptr;
    keyboard_manager_ = nullptr;
    output_manager_ = nullptr;
    seat_ = nullptr;
    registry_ = nullptr;
    // Closes the socket: the compositor drops the devices.
    if (display_ != nullptr) {
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
    display_ = nullptr;
}

void WlrVirtualInput::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                             std::uint32_t version) {
    auto* self = static_cast<WlrVirtualInput*>(data);
    auto bind = [&](const wl_interface& wanted, std::uint32_t highest) {
        return wl_registry_bind(registry, name, &wanted, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr)
        self->seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        // Version 2 for the wheel's discrete steps and source.
        self->pointer_manager_ =
            static_cast<zwlr_virtual_pointer_manager_v1*>(bind(zwlr_virtual_pointer_manager_v1_interface, 2));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        self->keyboard_manager_ =
            static_cast<zwp_virtual_keyboard_manager_v1*>(bind(zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        self->output_manager_ = static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 2));
        for (const auto& output : self->outputs_)
            self->add_output(output->output, output->name);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->output = static_cast<wl_output*>(bind(wl_output_interface, 1));
        output->name = name;
        self->outputs_.push_back(std::move(output));
        self->add_output(self->outputs_.back()->output, name);
    }
}

void WlrVirtualInput::global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WlrVirtualInput*>(data);
    std::erase_if(self->outputs_, [&](const std::unique_ptr<Output>& output) {
        if (output->name != name)
            return false;
        if (output->xdg != nullptr)
            zxdg_output_v1_destroy(output->xdg);
        wl_output_destroy(output->output);
        return true;
    });
}

void WlrVirtualInput::add_output(wl_output* output, std::uint32_t name) {
    if (output_manager_ == nullptr)
        return;
    for (const auto& known : outputs_)
        if (known->name == name && known->xdg == nullptr) {
            // Where the output is in the layout and its size there, in logical pixels.
            static const zxdg_output_v1_listener listener = {
                [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
                    static_cast<Output*>(data)->x = x;
                    static_cast<Output*>(data)->y = y;
                },
                [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
                    static_cast<Output*>(data)->width = width;
                    static_cast<Output*>(data)->height = height;
                },
                [](void*, zxdg_output_v1*) {}, [](void*, zxdg_output_v1*, const char*) {},
                [](void*, zxdg_output_v1*, const char*) {}};
            known->xdg = zxdg_output_manager_v1_get_xdg_output(output_manager_, output);
            zxdg_output_v1_add_listener(known->xdg, &listener, known.get());
        }
}

void WlrVirtualInput::check_connected() {
    if (closed_ || wl_display_get_error(display_) != 0) {
        closed_now();
        throw SynthesisError(CLOSED);
    }
}

void WlrVirtualInput::flush() {
    for (;;) {
        check_connected();
        if (wl_display_flush(display_) >= 0)
            return;
        if (errno != EAGAIN) {
            closed_now();
            throw SynthesisError(CLOSED);
        }
        // The socket is full: the compositor reads it as it goes.
        pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
        if (poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(LONGEST_SILENCE).count())) == 0)
            throw SynthesisError("sway ne lit plus la connexion de saisie virtuelle");
    }
}

void WlrVirtualInput::read_pending() {
    check_connected();
    while (wl_display_prepare_read(display_) != 0)
        wl_display_dispatch_pending(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
    check_connected();
}

void WlrVirtualInput::move_to(std::int32_t x, std::int32_t y) {
    read_pending();
    // The layout's bounding box, which the compositor maps the absolute coordinates onto.
    std::int64_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& output : outputs_) {
        if (output->width <= 0 || output->height <= 0)
            continue;
        left = std::min<std::int64_t>(left, output->x);
        top = std::min<std::int64_t>(top, output->y);
        right = std::max<std::int64_t>(right, std::int64_t{output->x} + output->width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{output->y} + output->height);
    }
    if (right <= left || bottom <= top)
        throw SynthesisError("sway ne signale aucun écran");
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return static_cast<std::uint32_t>(std::clamp(v, low, high) - low);
    };
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, now_ms(), within(x, left, right - 1), within(y, top, bottom - 1),
                                            static_cast<std::uint32_t>(right - left),
                                            static_cast<std::uint32_t>(bottom - top));
    zwlr_virtual_pointer_v1_frame(pointer_);
    flush();
}

void WlrVirtualInput::button(std::uint32_t button, bool down) {
    check_connected();
    zwlr_virtual_pointer_v1_button(pointer_, now_ms(), button,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    std::erase(held_buttons_, button);
    if (down)
        held_buttons_.push_back(button);
    flush();
}

void WlrVirtualInput::wheel_step(std::int32_t dx, std::int32_t dy) {
    check_connected();
    const std::uint32_t time = now_ms();
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    if (dy != 0)
        zwlr_virtual_pointer_v1_axis_discrete(pointer_, time, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_double(dy * WHEEL_STEP), dy);
    if (dx != 0)
        zwlr_virtual_pointer_v1_axis_discrete(pointer_, time, WL_POINTER_AXIS_HORIZONTAL_SCROLL,
                                              wl_fixed_from_double(dx * WHEEL_STEP), dx);
    zwlr_virtual_pointer_v1_frame(pointer_);
    flush();
}

void WlrVirtualInput::set_keymap(const std::string& keymap) {
    check_connected();
    const int fd = keymap_file(keymap);
    // The request sends a copy of the descriptor.
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(keymap.size() + 1));
    close(fd);
    flush();
}

void WlrVirtualInput::key(std::uint32_t keycode, bool down) {
    check_connected();
    zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), keycode,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    std::erase(held_keys_, keycode);
    if (down)
        held_keys_.push_back(keycode);
    flush();
}

void WlrVirtualInput::modifiers(const Modifiers& modifiers) {
    check_connected();
    zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers.depressed, modifiers.latched, modifiers.locked,
                                      modifiers.group);
    flush();
}

void WlrVirtualInput::sync() {
    flush();
    const SyncAnswer answer = wait_for_sync(display_, LONGEST_SILENCE);
    check_connected();
    if (answer == SyncAnswer::Broken) {
        closed_now();
        throw SynthesisError(CLOSED);
    }
    if (answer == SyncAnswer::Silent)
        throw SynthesisError("sway ne répond plus à la connexion de saisie virtuelle");
}

void WlrVirtualInput::closed_now() {
    closed_ = true;
    std::lock_guard lock(closed_lock_);
    if (auto closed = std::exchange(closed_callback_, {}))
        closed(CLOSED);
}

void WlrVirtualInput::on_closed(std::function<void(const std::string& reason)> closed) {
    {
        std::lock_guard lock(closed_lock_);
        closed_callback_ = std::move(closed);
    }
    if (closed_)
        closed_now();
}

} // namespace mirvane
