#include "platform/gnome/mutter_cursor_stream.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/input_hooks.h"
#include "platform/gnome/mutter_screen_cast.h"
#include "platform/gnome/pipewire_cursor_reader.h"
#include "platform/gnome/sd_bus_refs.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace mirvane {
namespace {

constexpr const char* SCREEN_CAST = "org.gnome.Mutter.ScreenCast";
constexpr const char* SCREEN_CAST_PATH = "/org/gnome/Mutter/ScreenCast";
constexpr const char* SCREEN_CAST_SESSION = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* SCREEN_CAST_STREAM = "org.gnome.Mutter.ScreenCast.Stream";
constexpr auto NODE_TIMEOUT = GNOME_REPLY_TIMEOUT;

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

void MutterCursorStream::start() {
    if (reader_ != nullptr)
        return;
    try {
        open_session();
    } catch (...) {
        stop();
        throw;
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
        sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count()));
    }

    std::vector<CursorNode> nodes;
    for (const auto& watch : watches)
        nodes.push_back(watch->node);
    reader_ = std::make_unique<PipeWireCursorReader>(nodes, on_position_, on_failure_);
}

void MutterCursorStream::stop() {
    reader_.reset();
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
