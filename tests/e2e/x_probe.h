// What the end-to-end tests read back from the X server: top-level windows, their titles and size
// hints, screenshots, and the keys and buttons held down. No X11 header here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace mirvane::e2e {

using XWindowId = unsigned long;

// A connection of the test's own to the private server; closed when the object goes away.
class XConnection {
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit XConnection(const std::string& display_name);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    _XDisplay* get() const { return display_; }

private:
    _XDisplay* display_;
};

// A mapped top-level window whose WM_NAME is `title`, or 0; the topmost if several.
XWindowId find_toplevel(_XDisplay* display, const std::string& title);

// Under a window manager that reparents (Mutter): the managed client window titled `title`, from
// the root window's _NET_CLIENT_LIST, or 0.
XWindowId find_managed_window(_XDisplay* display, const std::string& title);

// The window that the window manager says is active (_NET_ACTIVE_WINDOW), or 0.
XWindowId active_window(_XDisplay* display);

// Whether the X input focus is on `window` or inside it: where the server sends keys now.
bool has_input_focus(_XDisplay* display, XWindowId window);

// Whether top-level `upper` is above top-level `lower` in the stacking order.
bool stacked_above(_XDisplay* display, XWindowId upper, XWindowId lower);

// The window's WM_NAME and _NET_WM_NAME as UTF-8 text, or "" when it has none.
std::string wm_name(_XDisplay* display, XWindowId window);
std::string utf8_title(_XDisplay* display, XWindowId window);

// The window's _MOTIF_WM_HINTS (flags, functions, decorations, input mode, status), which window
// managers read for the buttons and actions they offer; empty when it has none.
std::vector<long> motif_hints(_XDisplay* display, XWindowId window);

// The display's root window.
XWindowId root_window(_XDisplay* display);

// Whether the window carries an icon of its own (_NET_WM_ICON).
bool has_icon(_XDisplay* display, XWindowId window);

struct Geometry {
    int x = 0, y = 0; // on the root window
    int width = 0, height = 0;
};
Geometry geometry_of(_XDisplay* display, XWindowId window);

// WM_NORMAL_HINTS: each size is present only when its flag is set.
struct SizeHints {
    std::optional<std::pair<int, int>> min_size, max_size;
};
SizeHints size_hints_of(_XDisplay* display, XWindowId window);

// A picture of what the screen shows in the window's area, pixels as 0xRRGGBB, row by row.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    std::size_t count(std::uint32_t rgb) const;
    // The colour that covers most pixels.
    std::uint32_t most_common() const;
    // Pixels of a strong red, as in the 🔴 of the status line while recording: none of the
    // window's own colours, nor of the other emoji it shows, comes close.
    std::size_t red_pixels() const;
};
Screenshot take_screenshot(_XDisplay* display, XWindowId window);
// The window's own picture, where the root window has none to give (a rootless Xwayland).
Screenshot take_window_screenshot(_XDisplay* display, XWindowId window);

// A rectangle in screenshot coordinates, right and bottom included.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
};
// The bounding boxes of the connected areas (4-neighbours) painted exactly `rgb`, of at least
// `min_pixels` pixels, largest first.
std::vector<Box> areas_of(const Screenshot& shot, std::uint32_t rgb, std::size_t min_pixels);

// Keycodes held down now (XQueryKeymap).
std::vector<unsigned> keys_held(_XDisplay* display);
// Pointer buttons 1 to 5 held down now (XQueryPointer's mask), as button numbers.
std::vector<unsigned> buttons_held(_XDisplay* display);

// "#RRGGBB", for messages.
std::string colour_name(std::uint32_t rgb);

} // namespace mirvane::e2e
