// XTest input for the hook tests, from a connection of the test's own. No X11 header here: Xlib's
// macros (KeyPress, None...) would clash with the engine's names.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace mirvane::test {

class Injector {
public:
    // Throws std::runtime_error when the display cannot be opened or lacks XTEST.
    explicit Injector(const std::string& display_name);
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    void move(int x, int y);
    void button(unsigned number, bool down);
    void click(unsigned number); // press and release
    void key(unsigned keycode, bool down);
    void tap(unsigned keycode); // press and release
    // The keycode that types `keysym` in the keymap this connection read when it opened.
    unsigned code(unsigned long keysym);
    // Keycodes that have no symbol in the keyboard mapping now.
    std::vector<unsigned> unmapped_keycodes();
    // Gives `keycode` the one symbol `keysym` (0: none), and returns once the server has done so.
    void map_keycode(unsigned keycode, unsigned long keysym);
    // Returns once the server has processed everything sent so far.
    void sync();
    // How many buttons the server's pointer has.
    int button_count();

private:
    _XDisplay* display_;
};

std::string keysym_name(unsigned long keysym);

} // namespace mirvane::test
