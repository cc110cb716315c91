#include "platform/linux/xwayland_display_backend.h"

#include <utility>

namespace mirvane {

XwaylandDisplayBackend::XwaylandDisplayBackend(std::unique_ptr<InputBackend> x11) : x11_(std::move(x11)) {}

const char* XwaylandDisplayBackend::window_platform() const {
    return x11_->window_platform();
}

std::optional<std::string> XwaylandDisplayBackend::display_problem() {
    return x11_->display_problem();
}

void XwaylandDisplayBackend::watch_display_loss() {
    x11_->watch_display_loss();
}

bool XwaylandDisplayBackend::reports_display_loss(std::string_view toolkit_message) const {
    return x11_->reports_display_loss(toolkit_message);
}

} // namespace mirvane
