#include "hooks_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace mirvane::test {

Injector::Injector(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    int event_base, error_base, major, minor;
    if (display_ == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("no XTEST on " + display_name);
    }
}

Injector::~Injector() {
    XCloseDisplay(display_);
}

void Injector::move(int x, int y) {
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
}

void Injector::button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down, CurrentTime);
}

void Injector::click(unsigned number) {
    button(number, true);
    button(number, false);
}

void Injector::key(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down, CurrentTime);
}

void Injector::tap(unsigned keycode) {
    key(keycode, true);
    key(keycode, false);
}

unsigned Injector::code(unsigned long keysym) {
    return XKeysymToKeycode(display_, keysym);
}

std::vector<unsigned> Injector::unmapped_keycodes() {
    int low = 0, high = 0, per_keycode = 0;
    XDisplayKeycodes(display_, &low, &high);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &per_keycode);
    std::vector<unsigned> unmapped;
    for (int keycode = low; keycode <= high; ++keycode) {
        bool any = false;
        for (int i = 0; i < per_keycode; ++i)
            any = any || map[(keycode - low) * per_keycode + i] != NoSymbol;
        if (!any)
            unmapped.push_back(static_cast<unsigned>(keycode));
    }
    XFree(map);
    return unmapped;
}

void Injector::map_keycode(unsigned keycode, unsigned long keysym) {
    KeySym symbol = keysym;
    XChangeKeyboardMapping(display_, static_cast<int>(keycode), 1, &symbol, 1);
    XSync(display_, False);
}

void Injector::sync() {
    XSync(display_, False);
}

int Injector::button_count() {
    unsigned char map[256];
    return XGetPointerMapping(display_, map, sizeof map);
}

std::string keysym_name(unsigned long keysym) {
    const char* name = XKeysymToString(keysym);
    return name != nullptr ? name : std::to_string(keysym);
}

} // namespace mirvane::test
