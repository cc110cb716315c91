// A connection to KWin's own emulated input server (EIS), the way a program sends pointer and
// keyboard input to the whole of a KDE Plasma Wayland session without asking the user: KWin hands
// out a libei socket over D-Bus (org.kde.KWin.EIS.RemoteDesktop.connectToEIS), and forgets it when
// the socket or the D-Bus connection that asked for it closes. The connection lives exactly as long
// as this object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct ei;
struct ei_device;
struct ei_seat;
struct sd_bus;

namespace mirvane {

class SocketHangupWatch;

// Whether the session bus has KWin's EIS interface. Any thread; opens a connection of its own.
bool kwin_eis_available();

// How many frames may be on their way to KWin unanswered: every FRAMES_PER_PING frames ask KWin
// for an answer, and a frame waits for the oldest answer while two are out. A script without
// pauses then goes at KWin's pace, and a stop leaves no more than these to be performed.
inline constexpr std::size_t FRAMES_PER_PING = 16;

// Used by one thread at a time, but for on_closed(). Events go to KWin in the order sent, each as
// a frame of its own, and KWin performs them in that order.
class KwinEis {
public:
    // Connects, binds the seat's absolute pointer (with its buttons and wheel) and keyboard, and
    // returns once KWin lets both send. Throws SynthesisError with a French reason.
    KwinEis();
    // Disconnects: KWin releases whatever the devices still held.
    ~KwinEis();
    // KWin's number for the connection (its disconnect() method takes it).
    int cookie() const { return cookie_; }
    KwinEis(const KwinEis&) = delete;
    KwinEis& operator=(const KwinEis&) = delete;

    // Each throws SynthesisError once KWin has ended the connection.
    // Desktop position, in KWin's logical pixels; a position on no monitor goes to the nearest
    // point of the nearest monitor.
    void move_to(std::int32_t x, std::int32_t y);
    // `button`: a Linux button code (BTN_LEFT...).
    void button(std::uint32_t button, bool down);
    // Wheel steps: `dx` right (> 0) or left, `dy` down (> 0) or up.
    void wheel(std::int32_t dx, std::int32_t dy);
    // `keycode`: a Linux key code.
    void key(std::uint32_t keycode, bool down);
    // Waits until KWin has performed every event sent so far.
    void flush();

    // Any thread: calls `closed` once KWin has ended the connection (at once if it has already),
    // with the reason in French, on the thread that uses this object, on its watch's or on the
    // caller's; an empty
    // function calls nothing more, and once this returns the earlier one is not running.
    void on_closed(std::function<void(const std::string& reason)> closed);

private:
    enum class Wait { ForDevices, ForAnswers };
    void process(int timeout_ms); // reads what KWin sent, waiting at most this long for it
    void wait(Wait what);         // until it holds; throws when KWin ends or is silent too long
    bool ready() const;           // both devices may send
    void make_ready();            // until both devices may send (KWin replaces the pointer when monitors change)
    void disconnect();            // lets go of the devices, the socket and the bus connection
    void sent(ei_device* device); // frames the event, and paces the frames
    void ping();                  // asks KWin for an answer once it has performed what came before
    void closed_now();

    sd_bus* bus_ = nullptr; // the connection that asked for the socket: KWin's context lives with it
    int cookie_ = 0;        // KWin's name for the context
    ei* ei_ = nullptr;
    ei_seat* seat_ = nullptr;
    ei_device* pointer_ = nullptr; // absolute pointer with buttons and wheel
    ei_device* keyboard_ = nullptr;
    bool pointer_resumed_ = false, keyboard_resumed_ = false;
    std::uint32_t sequence_ = 0;      // of the emulation starts
    std::size_t frames_ = 0;          // since the last ping
    std::size_t pings_out_ = 0;       // sent and not answered
    std::atomic<bool> closed_{false}; // set once KWin has ended the connection
    std::mutex closed_lock_;
    std::function<void(const std::string&)> closed_callback_; // guarded by closed_lock_, run under it
    std::unique_ptr<SocketHangupWatch> watch_;                // of the socket, for KWin's end of it
};

} // namespace mirvane
