#include "e2e/x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace mirvane::e2e {

namespace {

// Windows of other clients come and go between two requests (a dialog closing, for instance): a
// request about one that is gone fails, and the query that made it reports nothing.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

XConnection::XConnection(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    XSetErrorHandler(ignore_errors);
    if (display_ == nullptr)
        throw std::runtime_error("cannot open display " + display_name);
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

namespace {

// A text property of format 8, whatever its type (Qt writes WM_NAME as UTF8_STRING), or "".
std::string text_property(Display* display, XWindowId window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    return text;
}

} // namespace

XWindowId find_toplevel(Display* display, const std::string& title) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XWindowId found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return 0;
    // Children come bottom to top: the last match is the one on top.
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            wm_name(display, children[i]) == title)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

XWindowId find_managed_window(Display* display, const std::string& title) {
    Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XWindowId found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), client_list, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (wm_name(display, windows[i]) == title)
                found = windows[i];
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

XWindowId active_window(Display* display) {
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XWindowId window = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        window = *reinterpret_cast<const unsigned long*>(data);
    if (data != nullptr)
        XFree(data);
    return window;
}

bool has_input_focus(Display* display, XWindowId window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Up from the focus window to the root: the focus may be on a child of the client's window.
    while (focus != 0 && focus != PointerRoot && focus != window) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        focus = focus == root ? 0 : parent;
    }
    return focus == window && window != 0;
}

bool stacked_above(Display* display, XWindowId upper, XWindowId lower) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return false;
    int upper_at = -1, lower_at = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == upper)
            upper_at = static_cast<int>(i);
        if (children[i] == lower)
            lower_at = static_cast<int>(i);
    }
    if (children != nullptr)
        XFree(children);
    return upper_at >= 0 && lower_at >= 0 && upper_at > lower_at;
}

std::string wm_name(Display* display, XWindowId window) {
    return text_property(display, window, XA_WM_NAME);
}

std::string utf8_title(Display* display, XWindowId window) {
    return text_property(display, window, XInternAtom(display, "_NET_WM_NAME", False));
}

std::vector<long> motif_hints(Display* display, XWindowId window) {
    Atom hints_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, hints_atom, 0, 5, False, hints_atom, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

XWindowId root_window(Display* display) {
    return DefaultRootWindow(display);
}

bool has_icon(Display* display, XWindowId window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                       count == 2;
    if (data != nullptr)
        XFree(data);
    return found;
}

Geometry geometry_of(Display* display, XWindowId window) {
    XWindowAttributes attributes;
    Geometry g;
    if (!XGetWindowAttributes(display, window, &attributes))
        return g;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

SizeHints size_hints_of(Display* display, XWindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    SizeHints out;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return out;
    if (hints.flags & PMinSize)
        out.min_size = std::pair{hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize)
        out.max_size = std::pair{hints.max_width, hints.max_height};
    return out;
}

std::size_t Screenshot::count(std::uint32_t rgb) const {
    return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), rgb));
}

std::size_t Screenshot::red_pixels() const {
    return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
        const std::uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return r >= 0xb0 && g <= 0x70 && b <= 0x70;
    }));
}

std::uint32_t Screenshot::most_common() const {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (std::uint32_t p : pixels)
        ++counts[p];
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return best == counts.end() ? 0 : best->first;
}

namespace {

// The picture of `drawable`'s area at (left, top), drawn with `visual`.
Screenshot picture(Display* display, Drawable drawable, Visual* visual, int left, int top, int width, int height) {
    Screenshot shot;
    if (width <= 0 || height <= 0)
        return shot;
    XImage* image = XGetImage(display, drawable, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
        if (mask == 0)
            return 0;
        unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
        unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
        return static_cast<std::uint32_t>(value * 255 / top);
    };
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            shot.pixels.push_back(channel(p, visual->red_mask) << 16 | channel(p, visual->green_mask) << 8 |
                                  channel(p, visual->blue_mask));
        }
    }
    XDestroyImage(image);
    return shot;
}

} // namespace

Screenshot take_screenshot(Display* display, XWindowId window) {
    // The root window's picture of the area: what is on screen, whatever visual the window uses.
    Geometry g = geometry_of(display, window);
    return picture(display, DefaultRootWindow(display), DefaultVisual(display, DefaultScreen(display)), g.x, g.y,
                   g.width, g.height);
}

Screenshot take_window_screenshot(Display* display, XWindowId window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    return picture(display, window, attributes.visual, 0, 0, attributes.width, attributes.height);
}

std::vector<Box> areas_of(const Screenshot& shot, std::uint32_t rgb, std::size_t min_pixels) {
    std::vector<Box> boxes;
    std::vector<bool> seen(shot.pixels.size(), false);
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < shot.height; ++y0) {
        for (int x0 = 0; x0 < shot.width; ++x0) {
            auto index0 = static_cast<std::size_t>(y0 * shot.width + x0);
            if (seen[index0] || shot.pixels[index0] != rgb)
                continue;
            Box box{x0, y0, x0, y0};
            std::size_t pixels = 0;
            seen[index0] = true;
            stack.assign(1, {x0, y0});
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                ++pixels;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
                for (auto [nx, ny] : next) {
                    if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height)
                        continue;
                    auto index = static_cast<std::size_t>(ny * shot.width + nx);
                    if (!seen[index] && shot.pixels[index] == rgb) {
                        seen[index] = true;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            if (pixels >= min_pixels)
                boxes.push_back(box);
        }
    }
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.width() * a.height() > b.width() * b.height(); });
    return boxes;
}

std::vector<unsigned> keys_held(Display* display) {
    char keys[32];
    XQueryKeymap(display, keys);
    std::vector<unsigned> held;
    for (unsigned code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            held.push_back(code);
    return held;
}

std::vector<unsigned> buttons_held(Display* display) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
    std::vector<unsigned> held;
    const unsigned masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (unsigned i = 0; i < 5; ++i)
        if (mask & masks[i])
            held.push_back(i + 1);
    return held;
}

std::string colour_name(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

} // namespace mirvane::e2e
