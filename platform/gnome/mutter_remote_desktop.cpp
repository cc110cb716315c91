#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/input_synthesizer.h"
#include "platform/gnome/mutter_screen_cast.h"
#include "platform/gnome/mutter_session_watch.h"
#include "platform/gnome/sd_bus_refs.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>

namespace mirvane {
namespace {

constexpr const char* REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* REMOTE_DESKTOP_PATH = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* REMOTE_DESKTOP_SESSION = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* SCREEN_CAST = "org.gnome.Mutter.ScreenCast";
constexpr const char* SCREEN_CAST_PATH = "/org/gnome/Mutter/ScreenCast";
// How long a playback's call that asks for Mutter's answer waits for it: Mutter answers when it
// has handled the calls before it, which takes as long as it takes (a paused or very busy Mutter).
// The run waits on its worker, which the program does not wait for when it quits, rather than
// take a timeout for an answer and send more: the bound on the calls out holds. sd-bus's own
// default, said here so that the one-second timeout of the bus's other calls does not apply.
constexpr std::uint64_t PACE_ANSWER_TIMEOUT_US = 25'000'000;
// A call this long after the one before asks for Mutter's answer, whatever the count.
constexpr auto ANSWER_AFTER_PAUSE = std::chrono::milliseconds(20);
constexpr const char* CLOSED = "GNOME a fermé la session de contrôle à distance (le partage de l'écran a été arrêté)";

// The reason a call failed: the D-Bus error's message, or the system's for `r`.
std::string reason(const sd_bus_error& error, int r) {
    if (error.message != nullptr)
        return error.message;
    return std::strerror(r < 0 ? -r : r);
}

[[noreturn]] void fail(const std::string& what, const sd_bus_error& error, int r) {
    throw SynthesisError(what + " : " + reason(error, r));
}

sd_bus* open_session_bus() {
    sd_bus* bus = nullptr;
    int r = open_user_bus(&bus);
    if (r < 0)
        throw SynthesisError(std::string("impossible de joindre le bus de session D-Bus : ") + std::strerror(-r));
    return bus;
}

int mark_closed(sd_bus_message*, void* userdata, sd_bus_error*) {
    *static_cast<std::atomic<bool>*>(userdata) = true;
    return 0;
}

} // namespace

// The handler of Mutter's answers to input calls, with the session as its user data.
struct MutterAnswers {
    static int answered(sd_bus_message* answer, void* session, sd_bus_error*) {
        auto* desktop = static_cast<MutterRemoteDesktop*>(session);
        desktop->answers_.pop_front();
        // Mutter refuses what it cannot perform any more, and says so only to the calls that ask
        // for an answer: Mutter 48 keeps the session of a run open when PipeWire goes away, with its
        // screen cast streams gone, and refuses every pointer move ("Unknown stream"). The run
        // cannot do what it says: it ends. (No answer within sd-bus's timeout is no refusal: the
        // run waits for a Mutter that is paused or very busy.)
        const sd_bus_error* error = sd_bus_message_get_error(answer);
        if (error != nullptr && !sd_bus_error_has_name(error, SD_BUS_ERROR_TIMEOUT) &&
            !sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY))
            desktop->lost_now(std::string("GNOME refuse les actions de la lecture (« ") +
                              (error->message != nullptr ? error->message : error->name) + " »)");
        return 0;
    }
};

bool mutter_remote_desktop_available() {
    sd_bus* bus = nullptr;
    if (open_user_bus(&bus) < 0)
        return false;
    ErrorRef error;
    MessageRef reply;
    int has_owner = 0;
    int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error.e, &reply.m, "s", REMOTE_DESKTOP);
    if (r >= 0)
        r = sd_bus_message_read(reply.m, "b", &has_owner);
    sd_bus_flush_close_unref(bus);
    return r >= 0 && has_owner != 0;
}

MutterRemoteDesktop::MutterRemoteDesktop(std::size_t max_calls_in_flight)
    : bus_(open_session_bus()), max_calls_in_flight_(max_calls_in_flight),
      answer_every_(std::max<std::size_t>(1, max_calls_in_flight / ANSWER_SHARE)) {
    try {
        ErrorRef error;
        MessageRef reply;
        int r = sd_bus_call_method(bus_, REMOTE_DESKTOP, REMOTE_DESKTOP_PATH, REMOTE_DESKTOP, "CreateSession", &error.e,
                                   &reply.m, "");
        const char* path = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert de session de contrôle à distance", error.e, r);
        session_ = path;

        r = sd_bus_match_signal(bus_, &closed_watch_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION,
                                "Closed", mark_closed, &closed_);
        if (r < 0)
            fail("impossible de suivre la session de contrôle à distance", error.e, r);

        char* session_id = nullptr;
        r = sd_bus_get_property_string(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "SessionId",
                                       &error.e, &session_id);
        if (r < 0)
            fail("GNOME n'a pas donné l'identifiant de la session de contrôle à distance", error.e, r);
        std::string id(session_id);
        std::free(session_id);

        MessageRef cast;
        r = sd_bus_call_method(bus_, SCREEN_CAST, SCREEN_CAST_PATH, SCREEN_CAST, "CreateSession", &error.e, &cast.m,
                               "a{sv}", 1, "remote-desktop-session-id", "s", id.c_str());
        if (r >= 0)
            r = sd_bus_message_read(cast.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert de session de partage d'écran", error.e, r);
        cast_session_ = path;

        try {
            // The pointer is not shown: nothing reads the streams.
            streams_ = record_monitors(bus_, cast_session_, CastCursor::Hidden);
        } catch (const ScreenCastError& e) {
            throw SynthesisError(e.what());
        }

        r = sd_bus_call_method(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "Start", &error.e,
                               nullptr, "");
        if (r < 0)
            fail("GNOME n'a pas démarré la session de contrôle à distance", error.e, r);
        watch_ = std::make_unique<MutterSessionWatch>(session_, [this] { closed_now(); });
    } catch (...) {
        sd_bus_slot_unref(closed_watch_);
        // Mutter closes the sessions of a client that leaves the bus.
        sd_bus_flush_close_unref(bus_);
        throw;
    }
}

MutterRemoteDesktop::~MutterRemoteDesktop() {
    watch_.reset();
    if (!closed_) {
        ErrorRef error;
        sd_bus_call_method(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "Stop", &error.e, nullptr,
                           "");
    }
    sd_bus_slot_unref(closed_watch_);
    sd_bus_flush_close_unref(bus_);
}

void MutterRemoteDesktop::check_open() {
    // Takes in what Mutter has sent meanwhile (its Closed signal, replies to earlier setup calls),
    // without waiting.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    if (closed_) {
        closed_now();
        throw SynthesisError(CLOSED);
    }
}

void MutterRemoteDesktop::closed_now() {
    closed_ = true;
    lost_now(CLOSED);
}

void MutterRemoteDesktop::lost_now(const std::string& reason) {
    std::lock_guard lock(closed_lock_);
    if (auto lost = std::exchange(closed_callback_, {}))
        lost(reason);
}

void MutterRemoteDesktop::on_closed(std::function<void(const std::string& reason)> closed) {
    {
        std::lock_guard lock(closed_lock_);
        closed_callback_ = std::move(closed);
    }
    if (closed_)
        closed_now();
}

void MutterRemoteDesktop::notify(const char* member, const char* types, ...) {
    check_open();
    MessageRef call;
    int r =
        sd_bus_message_new_method_call(bus_, &call.m, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, member);
    if (r >= 0) {
        va_list arguments;
        va_start(arguments, types);
        r = sd_bus_message_appendv(call.m, types, arguments);
        va_end(arguments);
    }
    if (r >= 0 && max_calls_in_flight_ != UNBOUNDED_CALLS) {
        wait_for_answers(max_calls_in_flight_ - 1);
        ++unanswered_;
    }
    // Mutter handles the calls in order: its answer to one says that those before it are handled
    // too, and says nothing else but a refusal. A call after a pause asks for it too, when none is
    // awaited: reading the answer costs nothing that the pause does not hide, and a refusal is heard
    // with the next call.
    const auto now = std::chrono::steady_clock::now();
    const bool after_pause = now - last_call_ >= ANSWER_AFTER_PAUSE;
    last_call_ = now;
    if (r >= 0 && max_calls_in_flight_ != UNBOUNDED_CALLS &&
        (unanswered_ >= answer_every_ || (after_pause && answers_.empty()))) {
        r = sd_bus_call_async(bus_, nullptr, call.m, MutterAnswers::answered, this, PACE_ANSWER_TIMEOUT_US);
        if (r >= 0) {
            answers_.push_back(unanswered_);
            unanswered_ = 0;
        }
    } else if (r >= 0) {
        r = sd_bus_message_set_expect_reply(call.m, 0);
        if (r >= 0)
            r = sd_bus_send(bus_, call.m, nullptr);
    }
    if (r >= 0)
        r = sd_bus_flush(bus_);
    if (r < 0)
        throw SynthesisError(std::string("la session de contrôle à distance de GNOME ne répond plus : ") +
                             std::strerror(-r));
}

std::size_t MutterRemoteDesktop::calls_in_flight() const {
    return std::accumulate(answers_.begin(), answers_.end(), unanswered_);
}

void MutterRemoteDesktop::wait_for_answers(std::size_t at_most_out) {
    // The calls out always include one that asks for an answer, once there are more than
    // answer_every_ of them.
    while (calls_in_flight() > at_most_out && !answers_.empty()) {
        int r = sd_bus_process(bus_, nullptr);
        if (r == 0)
            // Until a message comes, or sd-bus's timeout of the oldest call, which answers it.
            r = sd_bus_wait(bus_, UINT64_MAX);
        if (r < 0 && r != -EINTR)
            throw SynthesisError(std::string("la session de contrôle à distance de GNOME ne répond plus : ") +
                                 std::strerror(-r));
    }
}

void MutterRemoteDesktop::move_to(std::int32_t x, std::int32_t y) {
    StreamPoint point = locate(streams_, x, y);
    if (point.stream == nullptr)
        throw SynthesisError("GNOME ne signale aucun écran");
    notify("NotifyPointerMotionAbsolute", "sdd", point.stream->path.c_str(), point.x, point.y);
}

void MutterRemoteDesktop::button(std::uint32_t button, bool down) {
    notify("NotifyPointerButton", "ib", static_cast<std::int32_t>(button), static_cast<int>(down));
}

void MutterRemoteDesktop::wheel_step(std::uint32_t axis, std::int32_t direction) {
    notify("NotifyPointerAxisDiscrete", "ui", axis, direction);
}

void MutterRemoteDesktop::key(std::uint32_t keycode, bool down) {
    notify("NotifyKeyboardKeycode", "ub", keycode, static_cast<int>(down));
}

void MutterRemoteDesktop::flush() {
    // A round trip through the session object: Mutter handles its calls in the order they came, so
    // it has handled every earlier one once it answers this.
    ErrorRef error;
    char* id = nullptr;
    if (sd_bus_get_property_string(bus_, REMOTE_DESKTOP, session_.c_str(), REMOTE_DESKTOP_SESSION, "SessionId",
                                   &error.e, &id) >= 0) {
        std::free(id);
        unanswered_ = 0;
    }
    // Takes in the answers that came meanwhile.
    check_open();
}

} // namespace mirvane
