#include "test_window.h"

#include "engine/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <clocale>
#include <poll.h>
#include <stdexcept>

namespace mirvane::test {
namespace {

std::string utf8(char32_t cp) {
    std::string out;
    utf8::append(out, cp);
    return out;
}

std::string key_text(XKeyEvent& event, KeySym& keysym) {
    char buffer[16];
    keysym = NoSymbol;
    XLookupString(&event, buffer, sizeof buffer, &keysym, nullptr);
    char32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    return cp >= 0x20 ? utf8(cp) : std::string();
}

// What a key press gives through an input context: the composed text, if any.
std::string composed_text(XIC context, XKeyEvent& event, KeySym& keysym) {
    char buffer[64];
    Status status = 0;
    keysym = NoSymbol;
    int length = Xutf8LookupString(context, &event, buffer, sizeof buffer, &keysym, &status);
    if (status != XLookupChars && status != XLookupBoth)
        return {};
    std::string text(buffer, static_cast<std::size_t>(length));
    return !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 ? text : std::string();
}

} // namespace

TestWindow::TestWindow(const std::string& display_name, int x, int y, int width, int height, bool detectable_autorepeat,
                       bool compose) {
    if (compose && (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr || !XSupportsLocale()))
        throw std::runtime_error("no C.UTF-8 locale for Xlib's input method");
    display_ = XOpenDisplay(display_name.c_str());
    control_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr || control_ == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    if (detectable_autorepeat)
        XkbSetDetectableAutoRepeat(display_, True, nullptr);
    Window root = DefaultRootWindow(display_);
    window_ =
        XCreateSimpleWindow(display_, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XSelectInput(display_, window_,
                 PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                     StructureNotifyMask);
    marker_atom_ = XInternAtom(display_, "MIRVANE_TEST_MARKER", False);
    // Follow keymap changes from the start, as toolkits do. Plain Xlib reads the keymap and asks
    // for its changes only at the first key it looks up; a keymap change made while that request
    // is still on its way would go unnoticed.
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbQueryExtension(display_, &opcode, &xkb_event_base_, &error_base, &major, &minor);
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    XMapWindow(display_, window_);
    for (;;) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify)
            break;
    }
    if (compose) {
        XSetLocaleModifiers("@im=none");
        XIM im = XOpenIM(display_, nullptr, nullptr, nullptr);
        if (im == nullptr)
            throw std::runtime_error("Xlib's input method did not open");
        input_method_ = im;
        input_context_ = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                                   XNFocusWindow, window_, nullptr);
        if (input_context_ == nullptr)
            throw std::runtime_error("Xlib's input method gave no input context");
        XSetICFocus(static_cast<XIC>(input_context_));
    }
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    reader_ = std::thread([this] { read_events(); });
}

TestWindow::~TestWindow() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    reader_.join();
    if (input_context_ != nullptr)
        XDestroyIC(static_cast<XIC>(input_context_));
    if (input_method_ != nullptr)
        XCloseIM(static_cast<XIM>(input_method_));
    XCloseDisplay(control_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void TestWindow::read_events() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closing_)
                return;
        }
        if (XPending(display_) == 0) {
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (input_context_ != nullptr && XFilterEvent(&event, None))
            continue; // a dead key, taken by the input method
        ReceivedEvent received;
        switch (event.type) {
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        case ClientMessage:
            if (event.xclient.message_type == marker_atom_) {
                std::lock_guard lock(mutex_);
                ++markers_seen_;
                marked_.notify_all();
            }
            continue;
        case MotionNotify:
            received = {ReceivedEvent::Kind::Motion, 0, event.xmotion.x_root, event.xmotion.y_root, {}, 0,
                        event.xmotion.time};
            break;
        case ButtonPress:
        case ButtonRelease:
            received = {event.type == ButtonPress ? ReceivedEvent::Kind::ButtonDown : ReceivedEvent::Kind::ButtonUp,
                        event.xbutton.button,
                        event.xbutton.x_root,
                        event.xbutton.y_root,
                        {},
                        0,
                        event.xbutton.time};
            break;
        case KeyPress:
        case KeyRelease: {
            KeySym keysym = NoSymbol;
            std::string text = input_context_ != nullptr && event.type == KeyPress
                                   ? composed_text(static_cast<XIC>(input_context_), event.xkey, keysym)
                                   : key_text(event.xkey, keysym);
            received = {event.type == KeyPress ? ReceivedEvent::Kind::KeyDown : ReceivedEvent::Kind::KeyUp,
                        0,
                        event.xkey.x_root,
                        event.xkey.y_root,
                        std::move(text),
                        keysym,
                        event.xkey.time};
            break;
        }
        default:
            if (event.type == xkb_event_base_ && reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbMapNotify)
                XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&event));
            continue;
        }
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(received));
    }
}

std::vector<ReceivedEvent> TestWindow::events() {
    // A marker sent now reaches the window after every event that the server had already sent it.
    XEvent marker{};
    marker.xclient.type = ClientMessage;
    marker.xclient.window = window_;
    marker.xclient.message_type = marker_atom_;
    marker.xclient.format = 32;
    XSendEvent(control_, window_, False, NoEventMask, &marker);
    XFlush(control_);
    long wanted = ++markers_sent_;
    std::unique_lock lock(mutex_);
    if (!marked_.wait_for(lock, std::chrono::seconds(10), [&] { return markers_seen_ >= wanted; }))
        throw std::runtime_error("the test window stopped receiving events");
    return events_;
}

std::string TestWindow::typed_text() {
    std::string text;
    for (const ReceivedEvent& e : events())
        if (e.kind == ReceivedEvent::Kind::KeyDown)
            text += e.text;
    return text;
}

std::pair<int, int> TestWindow::pointer_position() {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    XQueryPointer(control_, DefaultRootWindow(control_), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    return {root_x, root_y};
}

std::vector<unsigned> TestWindow::held_down() {
    std::vector<unsigned> held;
    char keys[32];
    XQueryKeymap(control_, keys);
    for (unsigned keycode = 0; keycode < 256; ++keycode)
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            held.push_back(keycode);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    XQueryPointer(control_, DefaultRootWindow(control_), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    const unsigned button_masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (unsigned i = 0; i < 5; ++i)
        if (mask & button_masks[i])
            held.push_back(1000 + i + 1);
    return held;
}

bool TestWindow::keyboard_has(unsigned long keysym) {
    int low = 0, high = 0, per_keycode = 0;
    XDisplayKeycodes(control_, &low, &high);
    KeySym* map = XGetKeyboardMapping(control_, static_cast<KeyCode>(low), high - low + 1, &per_keycode);
    bool found = false;
    for (int i = 0; i < (high - low + 1) * per_keycode; ++i)
        found = found || map[i] == keysym;
    XFree(map);
    return found;
}

} // namespace mirvane::test
