// What every X connection of the program shares: a display to start on, one way out when the
// server goes away, and X protocol errors trapped where they can happen instead of ending the
// process (Xlib's default handlers print and exit from whichever thread sees the error).
#pragma once

#include <optional>
#include <string>

struct _XDisplay; // Xlib's Display, kept opaque here

namespace mirvane {

// Before the window exists: nothing when the user's display (DISPLAY) can be opened, otherwise
// one line for standard error saying that there is no X11 display, what DISPLAY holds and what
// was tried. Any thread; opens and closes a connection of its own.
std::optional<std::string> x11_display_problem();

// Makes this module's handlers Xlib's process-wide ones: an I/O error (the server gone) on any
// connection ends the process at once through end_after_display_loss(); a protocol error is kept
// for the X11ErrorTrap open on that connection, and ignored otherwise. Idempotent, any thread.
// Called again wherever a connection opens, since Qt installs its own handlers when it starts.
void install_x11_error_handlers();

// The way out once the display is gone, whichever thread or connection saw it first: the
// program's exit path (engine/exit_path.h) with status 1, since other threads are still blocked in
// Xlib.
[[noreturn]] void end_after_display_loss();

// Hands the requests made so far on `display` to the server without reading anything back.
// XFlush does this too, and then reads whatever the server has sent meanwhile: one more system
// call after every synthesized event, on the path that replay timing depends on. Whatever the
// server sends is read at the connection's next read (a round trip, XEventsQueued).
void send_requests(_XDisplay* display);

// Records the X protocol errors of the requests that one thread makes on `display` while the trap
// exists (requests of other threads on the same connection in that time count too). Not
// copyable; lives on the stack of the thread that makes the requests.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to have answered every request made so far (XSync) and returns the
    // first error caught since the trap was set, as a short text (Xlib's name for the error and
    // the request's major opcode), or nothing.
    std::optional<std::string> first_error();

private:
    _XDisplay* display_;
    unsigned long first_serial_;
};

} // namespace mirvane
