#include "platform/x11/x11_keymap_notices.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace mirvane {

std::optional<int> watch_keymap_changes(_XDisplay* display) {
    int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor))
        return std::nullopt;
    constexpr unsigned long CHANGES = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, CHANGES, CHANGES);
    return event_base;
}

bool keymap_changed(_XDisplay* display, int xkb_event_base,
                    const std::function<void(const _XkbStateNotifyEvent&)>& on_state) {
    bool changed = false;
    while (XEventsQueued(display, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            changed = true;
        } else if (event.type == xkb_event_base) {
            const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbStateNotify && on_state)
                on_state(xkb->state);
            changed = changed || xkb->any.xkb_type == XkbNewKeyboardNotify || xkb->any.xkb_type == XkbMapNotify;
        }
    }
    return changed;
}

} // namespace mirvane
