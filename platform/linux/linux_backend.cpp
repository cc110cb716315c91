// The input back end of a Linux desktop, chosen once at start from the session that the program
// runs in.
#include "engine/input_backend.h"
#include "engine/wayland_session.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/x11/x11_backend.h"
#ifdef MIRVANE_HAVE_KDE
#include "platform/kde/kde_backend.h"
#include "platform/kde/kwin_eis.h"
#endif
#ifdef MIRVANE_HAVE_SWAY
#include "platform/sway/sway_backend.h"
#include "platform/sway/wlr_virtual_input.h"
#endif

#include <cstdlib>
#include <cstring>

namespace mirvane {
namespace {

#ifdef MIRVANE_HAVE_KDE
// XDG_CURRENT_DESKTOP is a colon-separated list of names ("KDE").
bool in_kde_session() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return desktops != nullptr && std::strstr(desktops, "KDE") != nullptr;
}
#endif

#ifdef MIRVANE_HAVE_SWAY
// sway names itself in XDG_CURRENT_DESKTOP when a session manager starts it, and always sets
// SWAYSOCK for its clients.
bool in_sway_session() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const char* socket = std::getenv("SWAYSOCK");
    return (desktops != nullptr && std::strstr(desktops, "sway") != nullptr) || (socket != nullptr && *socket != 0);
}
#endif

} // namespace

// X11 everywhere, except in a Wayland session whose compositor is GNOME's, KDE's where it offers
// its emulated input server, or sway where it offers its virtual pointer and keyboard.
std::unique_ptr<InputBackend> make_input_backend() {
    std::unique_ptr<InputBackend> x11 = make_x11_input_backend("");
    if (!in_wayland_session())
        return x11;
#ifdef MIRVANE_HAVE_KDE
    if (in_kde_session() && kwin_eis_available())
        return make_kde_input_backend(std::move(x11), "");
#endif
#ifdef MIRVANE_HAVE_SWAY
    if (in_sway_session() && wlr_virtual_input_available())
        return make_sway_input_backend(std::move(x11), "");
#endif
    if (mutter_remote_desktop_available())
        return make_gnome_input_backend(std::move(x11), "");
    return x11;
}

} // namespace mirvane
