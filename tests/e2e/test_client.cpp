// A plain X client for the end-to-end tests: one window that logs, line by line, every key, button
// and motion event it receives, so that a test can compare what an application really got.
//
// Usage: mirvane_e2e_client DISPLAY LOG X Y WIDTH HEIGHT
//
// Log lines (one per event, flushed at once; fields separated by single spaces):
//   ready WINDOW_ID                      the window is mapped and listening
//   focus_in | focus_out
//   key_press KEYSYM TEXT KEYCODE        TEXT is what Xutf8LookupString gives, escaped (below)
//   key_release KEYSYM KEYCODE
//   button_press N X Y | button_release N X Y   (root coordinates)
//   motion X Y                           (root coordinates)
// TEXT is "-" when empty; otherwise the UTF-8 text with space, backslash, "-" and control
// characters written as \xHH.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string escaped(const char* text, int length) {
    if (length <= 0)
        return "-";
    std::string out;
    for (int i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f || c == '\\' || c == '-') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char* keysym_name(KeySym keysym) {
    const char* name = keysym == NoSymbol ? nullptr : XKeysymToString(keysym);
    return name != nullptr ? name : "NoSymbol";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s DISPLAY LOG X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "");
    XSetLocaleModifiers("@im=none");
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 1;
    }
    std::FILE* log = std::fopen(argv[2], "w");
    if (log == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    unsigned width = static_cast<unsigned>(std::atoi(argv[5])), height = static_cast<unsigned>(std::atoi(argv[6]));

    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "mirvane e2e client");
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(display, window, &wm_hints);
    XSizeHints size_hints{};
    size_hints.flags = USPosition | USSize;
    size_hints.x = x;
    size_hints.y = y;
    size_hints.width = static_cast<int>(width);
    size_hints.height = static_cast<int>(height);
    XSetWMNormalHints(display, window, &size_hints);
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     FocusChangeMask | StructureNotifyMask);

    XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
    XIC ic = im == nullptr ? nullptr
                           : XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                                       XNFocusWindow, window, nullptr);
    if (ic == nullptr) {
        std::fprintf(stderr, "no input context (locale %s)\n", std::setlocale(LC_CTYPE, nullptr));
        return 1;
    }
    XMapWindow(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (XFilterEvent(&event, None))
            continue;
        switch (event.type) {
        case MapNotify:
            std::fprintf(log, "ready 0x%lx\n", window);
            break;
        case FocusIn:
            XSetICFocus(ic);
            std::fprintf(log, "focus_in\n");
            break;
        case FocusOut:
            XUnsetICFocus(ic);
            std::fprintf(log, "focus_out\n");
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        case KeyPress: {
            char text[64];
            KeySym keysym = NoSymbol;
            Status status = 0;
            int length = Xutf8LookupString(ic, &event.xkey, text, sizeof text, &keysym, &status);
            if (status != XLookupChars && status != XLookupBoth)
                length = 0;
            if (status != XLookupKeySym && status != XLookupBoth)
                keysym = NoSymbol;
            std::fprintf(log, "key_press %s %s %u\n", keysym_name(keysym), escaped(text, length).c_str(),
                         event.xkey.keycode);
            break;
        }
        case KeyRelease: {
            char text[64];
            KeySym keysym = NoSymbol;
            XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
            std::fprintf(log, "key_release %s %u\n", keysym_name(keysym), event.xkey.keycode);
            break;
        }
        case ButtonPress:
        case ButtonRelease:
            std::fprintf(log, "%s %u %d %d\n", event.type == ButtonPress ? "button_press" : "button_release",
                         event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root);
            break;
        case MotionNotify:
            std::fprintf(log, "motion %d %d\n", event.xmotion.x_root, event.xmotion.y_root);
            break;
        default:
            break;
        }
        std::fflush(log);
    }
}
