// One RECORD context that observes the core input events of the whole X display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct _XDisplay; // Xlib's Display, kept opaque here

namespace mirvane {

// One input event as the X server processed it.
struct X11DeviceEvent {
    enum class Kind : std::uint8_t { KeyDown, KeyUp, ButtonDown, ButtonUp, Motion };
    Kind kind = Kind::Motion;
    std::uint8_t detail = 0; // keycode, or button number; 0 for motion
    std::uint16_t state = 0; // modifiers, buttons and keyboard group just before the event
    std::int32_t root_x = 0; // pointer position in root-window pixels
    std::int32_t root_y = 0;
    double time = 0.0; // the event's server timestamp on the monotonic clock, in seconds
};

// Which core events a session observes. Each is one contiguous range of core event types, so that
// one context records them and the server hands them over in the order it processed them.
enum class X11EventSet : std::uint8_t { Pointer, KeyPresses, Keys, KeysAndPointer };

// A RECORD context with a control connection (set-up, stop, and whatever the owner needs) and a
// data connection, blocked in XRecordEnableContext on a reading thread of its own while it runs.
// The reading thread does nothing but take the events off the connection and queue them; a second
// thread, the delivery thread, hands them to the handler in order. The X server must never find
// the data connection full: when it has to hold back recorded data for a client that lags, it can
// drop part of it. So a slow handler (a lock held elsewhere, a list that grows) delays delivery,
// never reading; the queue grows as long as it needs to and nothing is lost.
class X11RecordSession {
public:
    // Runs on the session's delivery thread for each event, in the server's order, never after
    // stop() has returned.
    using Handler = std::function<void(const X11DeviceEvent&)>;
    // Runs in start(), on the caller's thread, once the control connection is open; may throw. The
    // connection stays open until stop() and may be used by the handler too (Xlib locks it per call).
    using Prepare = std::function<void(_XDisplay* control)>;

    X11RecordSession(std::string display_name, X11EventSet events, Handler handler, Prepare prepare = {});
    ~X11RecordSession(); // stops
    X11RecordSession(const X11RecordSession&) = delete;
    X11RecordSession& operator=(const X11RecordSession&) = delete;

    // Opens both connections and returns once the server is recording. Throws HookError with a
    // French reason when the display cannot be opened or has no RECORD extension.
    void start();
    // Ends the recording and returns once every event the server recorded before it has been
    // handed to the handler and both threads have ended: no handler call starts afterwards.
    // Idempotent.
    void stop();

private:
    struct Running;
    std::string display_name_;
    X11EventSet events_;
    Handler handler_;
    Prepare prepare_;
    std::unique_ptr<Running> running_;
};

} // namespace mirvane
