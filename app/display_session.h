// The program's display as a whole: which one it runs on, that there is one, and what happens when
// it goes away. Called on the UI thread. What the
// display is and how its loss shows is the input back end's to say (engine/input_backend.h).
#pragma once

#include "engine/input_backend.h"

#include <QString>

#include <optional>
#include <string>

namespace mirvane {

// Before QApplication exists: asks Qt for the platform that the back end watches (X11, through
// Xwayland in a Wayland session), and checks that its display can be used. Returns the line to
// print on standard error when it cannot. The back end serves the functions below from then on.
std::optional<std::string> prepare_display(InputBackend& backend);

// Once QApplication exists (Qt installs its own X error handlers while it starts): any loss of
// the display, on the window's connection or the back end's, ends the process at once with
// status 1, and so does any later call of exit().
void watch_display_loss();

// Whether `message`, from Qt's message handler, says that the window's connection to the display
// broke: Qt calls exit() right after saying so. Then the process ends here as for any other loss.
void end_if_display_lost(const QString& message);

// Names the display (DISPLAY without its screen number; "localhost" and the local socket kept
// apart) for per-display names; "" where there is no DISPLAY.
QString display_key();

} // namespace mirvane
