// The window's look: theme, palette, fonts and inner spacing.
#pragma once

class QMainWindow;

namespace mirvane {

// Selects the theme named "clam" (Qt's Fusion style), or keeps the default style and says so on
// standard output when it is missing; then applies the dark palette and the styles.
void apply_look(QMainWindow& root);

} // namespace mirvane
