// A small X client of the test's own: a window that takes the keyboard focus and reports what it
// receives, decoded as an application decodes it. No X11 header here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace mirvane::test {

struct ReceivedEvent {
    enum class Kind { Motion, ButtonDown, ButtonUp, KeyDown, KeyUp };
    Kind kind = Kind::Motion;
    unsigned button = 0;      // ButtonDown, ButtonUp: the X button number
    int x = 0, y = 0;         // pointer position on the root window
    std::string text;         // KeyDown, KeyUp: what the key types (UTF-8), as XLookupString gives it
    unsigned long keysym = 0; // KeyDown, KeyUp: the keysym, as XLookupString gives it
    unsigned long time = 0;   // the server's timestamp, in milliseconds
};

class TestWindow {
public:
    // Maps a window at (x, y) of the given size on `display_name` and gives it the keyboard focus.
    // With `detectable_autorepeat`, a held key arrives as repeated KeyDown and one KeyUp. With
    // `compose`, keys go through an input context of Xlib's own input method (the Compose table
    // of the C.UTF-8 locale, which this sets for the process): a dead key's press is consumed and
    // the next key's KeyDown carries the composed text, as in an application that composes. Events
    // are read at once on a thread of the window's own, as an application reads them.
    TestWindow(const std::string& display_name, int x, int y, int width, int height, bool detectable_autorepeat = false,
               bool compose = false);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Everything received so far, up to everything that any client had made the server process
    // before this call (a synthesizer that has returned from finish(), for instance).
    std::vector<ReceivedEvent> events();
    // The text of all KeyDown events so far.
    std::string typed_text();
    // Where the pointer is now, on the root window.
    std::pair<int, int> pointer_position();
    // Keys held down on the keyboard and pointer buttons 1 to 5 held down, as the server has them
    // now: keycodes, then 1000 + button number.
    std::vector<unsigned> held_down();
    // Whether some key of the keyboard in force has `keysym`, as the server has it now.
    bool keyboard_has(unsigned long keysym);

private:
    void read_events();

    _XDisplay* display_ = nullptr; // read by the reader thread only, after construction
    _XDisplay* control_ = nullptr; // the test's own requests
    unsigned long window_ = 0;
    void* input_method_ = nullptr;  // Xlib's XIM, with compose
    void* input_context_ = nullptr; // Xlib's XIC, with compose; used by the reader thread
    unsigned long marker_atom_ = 0;
    int xkb_event_base_ = -1;
    std::mutex mutex_;
    std::condition_variable marked_;
    std::vector<ReceivedEvent> events_; // guarded by mutex_
    long markers_seen_ = 0;             // guarded by mutex_
    long markers_sent_ = 0;
    bool closing_ = false; // guarded by mutex_
    std::thread reader_;
};

} // namespace mirvane::test
