#include "platform/x11/x11_connection.h"
#include "engine/exit_path.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace mirvane {
namespace {

// The first error each open trap has caught. Xlib calls the error handler with the connection's
// lock held; this mutex is never held while calling Xlib, so the two cannot deadlock.
struct CaughtError {
    const X11ErrorTrap* trap;
    Display* display;
    unsigned long first_serial;
    bool caught = false;
    unsigned char error_code = 0;
    unsigned char request_code = 0;
};
std::mutex traps_mutex;
std::vector<CaughtError> open_traps; // guarded by traps_mutex

int on_protocol_error(Display* display, XErrorEvent* error) {
    std::lock_guard lock(traps_mutex);
    // The most recent trap on this connection that the failed request falls in.
    for (auto it = open_traps.rbegin(); it != open_traps.rend(); ++it) {
        if (it->display != display || error->serial < it->first_serial)
            continue;
        if (!it->caught) {
            it->caught = true;
            it->error_code = error->error_code;
            it->request_code = error->request_code;
        }
        break;
    }
    return 0; // outside any trap: ignored, the caller's own checks see what failed
}

int on_io_error(Display*) {
    end_after_display_loss();
}

std::string displayed(const char* value) {
    return std::string("« ") + value + " »";
}

} // namespace

std::optional<std::string> x11_display_problem() {
    const char* display_name = std::getenv("DISPLAY");
    if (display_name == nullptr || *display_name == '\0') {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0')
            return "mirvane : aucun affichage X11 : DISPLAY n'est pas défini, seul WAYLAND_DISPLAY l'est (" +
                   displayed(wayland) + ") ; Mirvane a besoin d'un serveur X11 ou de Xwayland.";
        return std::string("mirvane : aucun affichage X11 : DISPLAY n'est pas défini ; lancez Mirvane depuis une "
                           "session graphique X11.");
    }
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr)
        return "mirvane : aucun affichage X11 : la connexion au serveur X " + displayed(XDisplayName(display_name)) +
               " (DISPLAY=" + display_name + ") a échoué.";
    XCloseDisplay(display);
    return std::nullopt;
}

void install_x11_error_handlers() {
    XSetErrorHandler(on_protocol_error);
    XSetIOErrorHandler(on_io_error);
}

void end_after_display_loss() {
    exit_at_once(1);
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), first_serial_(NextRequest(display)) {
    install_x11_error_handlers();
    std::lock_guard lock(traps_mutex);
    open_traps.push_back(CaughtError{this, display_, first_serial_});
}

X11ErrorTrap::~X11ErrorTrap() {
    std::lock_guard lock(traps_mutex);
    open_traps.erase(
        std::remove_if(open_traps.begin(), open_traps.end(), [this](const CaughtError& c) { return c.trap == this; }),
        open_traps.end());
}

std::optional<std::string> X11ErrorTrap::first_error() {
    XSync(display_, False);
    CaughtError caught{};
    {
        std::lock_guard lock(traps_mutex);
        for (const CaughtError& c : open_traps)
            if (c.trap == this)
                caught = c;
    }
    if (!caught.caught)
        return std::nullopt;
    char name[128] = {};
    XGetErrorText(display_, caught.error_code, name, sizeof name);
    return std::string(name) + " (requête " + std::to_string(caught.request_code) + ")";
}

} // namespace mirvane
