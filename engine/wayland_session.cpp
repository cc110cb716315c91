#include "engine/wayland_session.h"

#include <cstdlib>
#include <cstring>

namespace mirvane {

bool in_wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland != nullptr && *wayland != '\0') || (type != nullptr && std::strcmp(type, "wayland") == 0);
}

} // namespace mirvane
