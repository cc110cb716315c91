// Kept apart: Xlib's internal header defines min and max as macros.
#include "platform/x11/x11_connection.h"

#include <X11/Xlibint.h>

namespace mirvane {

void send_requests(_XDisplay* display) {
    LockDisplay(display);
    _XSend(display, nullptr, 0);
    UnlockDisplay(display);
}

} // namespace mirvane
