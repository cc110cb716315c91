// What the back ends of the Wayland sessions (GNOME's, KDE Plasma's) share: they reach the
// session's native applications, and their display session stays that of X11, through Xwayland,
// served by the X11 back end that they are given.
#pragma once

#include "engine/input_backend.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

class XwaylandDisplayBackend : public InputBackend {
public:
    explicit XwaylandDisplayBackend(std::unique_ptr<InputBackend> x11);

    bool reaches_wayland_applications() const override { return true; }

    const char* window_platform() const override;
    std::optional<std::string> display_problem() override;
    void watch_display_loss() override;
    bool reports_display_loss(std::string_view toolkit_message) const override;

private:
    std::unique_ptr<InputBackend> x11_;
};

} // namespace mirvane
