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

} // namespace

// X11 everywhere, except in a Wayland session whose compositor is GNOME's, or KDE's where it
// offers its emulated input server.
std::unique_ptr<InputBackend> make_input_backend() {
    std::unique_ptr<InputBackend> x11 = make_x11_input_backend("");
    if (!in_wayland_session())
        return x11;
#ifdef MIRVANE_HAVE_KDE
    if (in_kde_session() && kwin_eis_available())
        return make_kde_input_backend(std::move(x11), "");
#endif
    if (mutter_remote_desktop_available())
        return make_gnome_input_backend(std::move(x11), "");
    return x11;
}

} // namespace mirvane
