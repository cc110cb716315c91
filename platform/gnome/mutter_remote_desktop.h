// A remote desktop session of GNOME's compositor (Mutter), over D-Bus: the way an application
// sends pointer and keyboard input to the whole of a GNOME Wayland session. Mutter shows its
// screen-sharing indicator while one is open, and closes it itself when its client goes away, so a
// session lives exactly as long as this object or the process.
#pragma once

#include "platform/gnome/mutter_screen_layout.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sd_bus;      // the session bus connection, of this object's own
struct sd_bus_slot; // its watch of the session's end

namespace mirvane {

class MutterSessionWatch;

// Whether the session bus has GNOME's remote desktop service. Any thread; opens a connection of its own.
bool mutter_remote_desktop_available();

// How many input calls may be on their way to Mutter at once: sent, and not known to be handled.
// A call waits for Mutter's answers only when this many are out, so a script with pauses between
// its records never waits, while one without pauses goes at Mutter's own pace: the bus queues no
// more than these few calls, and they are all that a stop request leaves to be performed. Fewer
// would slow a script without pauses (each answer is a round trip through Mutter's main loop);
// from 16 on, Mutter is kept so busy with the calls that its clients get moves late, merged or not
// at all (bench_gnome_play_timing).
inline constexpr std::size_t MAX_CALLS_IN_FLIGHT = 8;
// Of the calls in flight, one in every bound / ANSWER_SHARE asks for Mutter's answer, which answers
// for those before it too: reading an answer costs the sender some microseconds, as a call does.
inline constexpr std::size_t ANSWER_SHARE = 2;
// Calls sent without asking for answers, as many as the bus takes: nothing bounds what Mutter has
// still to perform. For comparison only (the benchmark of playback).
inline constexpr std::size_t UNBOUNDED_CALLS = 0;

// Used by one thread at a time, but for on_closed(). Input calls are sent in the order made, and
// Mutter handles them in that order; each returns once its call is sent, waiting first for
// Mutter's answers to earlier calls while `max_calls_in_flight` are out.
class MutterRemoteDesktop {
public:
    // Opens a session with one screen cast stream per monitor (which absolute pointer positions
    // need; nothing reads them) and starts it. Throws SynthesisError with a French reason.
    explicit MutterRemoteDesktop(std::size_t max_calls_in_flight = MAX_CALLS_IN_FLIGHT);
    // Stops the session, and waits for Mutter to have done so.
    ~MutterRemoteDesktop();
    MutterRemoteDesktop(const MutterRemoteDesktop&) = delete;
    MutterRemoteDesktop& operator=(const MutterRemoteDesktop&) = delete;

    // Each throws SynthesisError once Mutter has closed the session (the user stopped the sharing).
    // Desktop position, in GNOME's logical pixels.
    void move_to(std::int32_t x, std::int32_t y);
    // `button`: a Linux button code (BTN_LEFT...).
    void button(std::uint32_t button, bool down);
    // One wheel step on `axis` (0: vertical, 1: horizontal): -1 up or left, 1 down or right.
    void wheel_step(std::uint32_t axis, std::int32_t direction);
    // `keycode`: a Linux key code (an X keycode less 8).
    void key(std::uint32_t keycode, bool down);

    // Waits until Mutter has handled every call made so far.
    void flush();

    // Any thread: calls `closed` once Mutter has closed the session (at once if it has already),
    // or has refused a call, with the reason in French, on the thread that watches the session or
    // on the caller's; an empty function calls nothing more, and once this returns the earlier one
    // is not running.
    void on_closed(std::function<void(const std::string& reason)> closed);

private:
    void notify(const char* member, const char* types, ...);
    void check_open();
    std::size_t calls_in_flight() const;
    void wait_for_answers(std::size_t at_most_out); // until no more than this many calls are out
    void closed_now();                              // any thread
    void lost_now(const std::string& reason);       // any thread: the first call tells the callback
    friend struct MutterAnswers;

    sd_bus* bus_ = nullptr;
    sd_bus_slot* closed_watch_ = nullptr;
    std::string session_;      // the remote desktop session's object path
    std::string cast_session_; // its screen cast session's
    std::vector<MonitorStream> streams_;
    std::size_t max_calls_in_flight_;
    std::size_t answer_every_;        // a call asks for an answer once this many are unanswered
    std::deque<std::size_t> answers_; // calls out that ask for an answer: how many calls each answers for
    std::size_t unanswered_ = 0;      // calls sent since the last that asked for an answer
    std::chrono::steady_clock::time_point last_call_; // when the last call was sent
    std::atomic<bool> closed_{false};                 // set once Mutter has closed the session
    std::mutex closed_lock_;
    std::function<void(const std::string&)> closed_callback_; // guarded by closed_lock_, run under it
    std::unique_ptr<MutterSessionWatch> watch_;               // last: started once the session is
};

} // namespace mirvane
