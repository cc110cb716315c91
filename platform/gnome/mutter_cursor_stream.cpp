#include "platform/gnome/mutter_cursor_stream.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/input_hooks.h"
#include "platform/gnome/mutter_screen_cast.h"
#include "platform/gnome/pipewire_cursor_reader.h"
#include "platform/gnome/sd_bus_refs.h"
#include "platform/gnome/sd_bus_wait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace mirvane {
namespace {

constexpr const char* SCREEN_CAST = "org.gnome.Mutter.ScreenCast";
constexpr const char* SCREEN_CAST_PATH = "/org/gnome/Mutter/ScreenCast";
constexpr const char* SCREEN_CAST_SESSION = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* SCREEN_CAST_STREAM = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DISPLAY_CONFIG_PATH = "/org/gnome/Mutter/DisplayConfig";
constexpr auto NODE_TIMEOUT = GNOME_STREAM_TIMEOUT;
// A stream that ends again this soon after the session was opened anew, the monitors unchanged,
// is not opened once more: the cause is not the layout.
constexpr auto REOPEN_SPACING = std::chrono::seconds(1);

[[noreturn]] void fail(const std::string& what) {
    throw HookError("impossible de suivre le pointeur : " + what);
}

[[noreturn]] void fail(const std::string& what, const sd_bus_error& error, int r) {
    fail(what + " (" + (error.message != nullptr ? error.message : std::strerror(r < 0 ? -r : r)) + ")");
}

// Set by a stream's PipeWireStreamAdded signal: the PipeWire node that carries it.
struct NodeWatch {
    CursorNode node;
    bool added = false;
    sd_bus_slot* slot = nullptr;
    NodeWatch() = default;
    NodeWatch(const NodeWatch&) = delete;
    NodeWatch& operator=(const NodeWatch&) = delete;
    ~NodeWatch() { sd_bus_slot_unref(slot); }
};

int on_stream_added(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* watch = static_cast<NodeWatch*>(userdata);
    if (sd_bus_message_read(m, "u", &watch->node.node_id) > 0)
        watch->added = true;
    return 0;
}

} // namespace

MutterCursorStream::MutterCursorStream(PositionCallback on_position, FailureCallback on_failure)
    : on_position_(std::move(on_position)), on_failure_(std::move(on_failure)) {}

MutterCursorStream::~MutterCursorStream() {
    stop();
}

// Mutter's MonitorsChanged, with the stream as its user data.
struct MonitorsSignal {
    static int changed(sd_bus_message*, void* stream, sd_bus_error*) {
        static_cast<MutterCursorStream*>(stream)->monitors_changed_ = true;
        return 0;
    }
};

void MutterCursorStream::start() {
    if (reader_ != nullptr)
        return;
    try {
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0)
            fail(std::string("eventfd : ") + std::strerror(errno));
        // Watched before the session opens, so that no change of the layout goes unseen.
        int r = open_user_bus(&watch_bus_);
        if (r >= 0)
            r = sd_bus_match_signal(watch_bus_, &monitors_match_, DISPLAY_CONFIG, DISPLAY_CONFIG_PATH, DISPLAY_CONFIG,
                                    "MonitorsChanged", MonitorsSignal::changed, this);
        if (r < 0)
            fail(std::string("les écrans de GNOME ne peuvent être suivis (") + std::strerror(-r) + ")");
        while (sd_bus_process(watch_bus_, nullptr) > 0) {
        }
        monitors_changed_ = false;
        stopping_ = false;
        open_session();
    } catch (...) {
        stop();
        throw;
    }
    watch_ = std::thread([this] { watch_monitors(); });
}

void MutterCursorStream::stop() {
    if (watch_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        watch_.join();
    }
    close_session();
    sd_bus_slot_unref(monitors_match_);
    monitors_match_ = nullptr;
    sd_bus_flush_close_unref(watch_bus_);
    watch_bus_ = nullptr;
    if (wake_ >= 0)
        close(wake_);
    wake_ = -1;
    failure_.clear();
}

void MutterCursorStream::reader_failed(const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (failure_.empty())
        failure_ = reason;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void MutterCursorStream::report(const std::string& reason) {
    if (on_failure_)
        on_failure_(reason);
}

void MutterCursorStream::watch_monitors() {
    auto last_open = std::chrono::steady_clock::now();
    for (;;) {
        const BusWait wait = process_and_wait(watch_bus_, wake_);
        std::uint64_t wakes = 0;
        (void)!read(wake_, &wakes, sizeof wakes);
        // A change that Mutter said while the reader's failure came counts with it.
        while (wait != BusWait::Broken && sd_bus_process(watch_bus_, nullptr) > 0) {
        }
        std::string failure;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            failure = std::exchange(failure_, {});
        }
        if (wait == BusWait::Broken) {
            report(failure.empty() ? "le bus de session D-Bus ne répond plus" : failure);
            return;
        }
        if (!monitors_changed_ && failure.empty())
            continue;
        // A stream ends when its monitor goes, a moment before or after Mutter says that the
        // monitors changed: either way the session is opened again, for the monitors there are now.
        // One that ends again at once, the monitors unchanged, has ended for another reason.
        const auto now = std::chrono::steady_clock::now();
        if (!failure.empty() && !monitors_changed_ && now - last_open < REOPEN_SPACING) {
            report(failure);
            return;
        }
        monitors_changed_ = false;
        close_session();
        try {
            open_session();
            last_open = std::chrono::steady_clock::now();
        } catch (const HookError& e) {
            close_session();
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
            }
            report(failure.empty() ? e.what() : failure);
            return;
        }
    }
}

void MutterCursorStream::open_session() {
    int r = open_user_bus(&bus_);
    if (r < 0)
        fail(std::string("le bus de session D-Bus ne répond pas (") + std::strerror(-r) + ")");
    ErrorRef error;
    MessageRef reply;
    // No "remote-desktop-session-id": a screen cast of its own, that sends no input.
    r = sd_bus_call_method(bus_, SCREEN_CAST, SCREEN_CAST_PATH, SCREEN_CAST, "CreateSession", &error.e, &reply.m,
                           "a{sv}", 0);
    const char* path = nullptr;
    if (r >= 0)
        r = sd_bus_message_read(reply.m, "o", &path);
    if (r < 0)
        fail("le partage d'écran de GNOME ne répond pas", error.e, r);
    session_ = path;

    std::vector<MonitorStream> monitors;
    try {
        monitors = record_monitors(bus_, session_, CastCursor::Metadata);
    } catch (const ScreenCastError& e) {
        fail(e.what());
    }
    // Each stream names its PipeWire node once the session has started.
    std::vector<std::unique_ptr<NodeWatch>> watches;
    for (const MonitorStream& monitor : monitors) {
        auto watch = std::make_unique<NodeWatch>();
        watch->node.monitor = monitor;
        r = sd_bus_match_signal(bus_, &watch->slot, SCREEN_CAST, monitor.path.c_str(), SCREEN_CAST_STREAM,
                                "PipeWireStreamAdded", on_stream_added, watch.get());
        if (r < 0)
            fail(std::string("le partage d'écran de GNOME ne peut être suivi (") + std::strerror(-r) + ")");
        watches.push_back(std::move(watch));
    }
    r = sd_bus_call_method(bus_, SCREEN_CAST, session_.c_str(), SCREEN_CAST_SESSION, "Start", &error.e, nullptr, "");
    if (r < 0)
        fail("GNOME n'a pas démarré le partage d'écran", error.e, r);

    const auto deadline = std::chrono::steady_clock::now() + NODE_TIMEOUT;
    auto all_added = [&] {
        for (const auto& watch : watches)
            if (!watch->added)
                return false;
        return true;
    };
    while (!all_added()) {
        r = sd_bus_process(bus_, nullptr);
        if (r < 0)
            fail(std::string("le bus de session D-Bus ne répond plus (") + std::strerror(-r) + ")");
        if (r > 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            fail("GNOME n'a pas ouvert le flux PipeWire du partage d'écran");
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        // Opened anew by the watch thread, the streams are not waited for once stop() is called.
        const int wake = watch_.joinable() ? wake_ : -1;
        if (process_and_wait(bus_, wake, static_cast<std::uint64_t>(left.count())) == BusWait::Woken) {
            std::uint64_t wakes = 0;
            (void)!read(wake_, &wakes, sizeof wakes);
            std::lock_guard lock(mutex_);
            if (stopping_)
                fail("arrêté");
        }
    }

    std::vector<CursorNode> nodes;
    for (const auto& watch : watches)
        nodes.push_back(watch->node);
    reader_ = std::make_unique<PipeWireCursorReader>(nodes, on_position_,
                                                     [this](const std::string& reason) { reader_failed(reason); });
}

void MutterCursorStream::close_session() {
    reader_.reset();
    {
        // What the closed streams said of their end no longer matters.
        std::lock_guard lock(mutex_);
        failure_.clear();
    }
    if (bus_ == nullptr)
        return;
    if (!session_.empty()) {
        ErrorRef error;
        sd_bus_call_method(bus_, SCREEN_CAST, session_.c_str(), SCREEN_CAST_SESSION, "Stop", &error.e, nullptr, "");
    }
    // Mutter would also end the session of a client that leaves the bus.
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    session_.clear();
}

} // namespace mirvane
