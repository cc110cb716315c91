// The window's look: the dark palette, the fonts and the inner spacing of every control.
//
// Everything here runs on the UI thread.
#pragma once

class QIcon;
class QLineEdit;
class QMainWindow;
class QString;

namespace mirvane {

// The palette, as "#RRGGBB".
inline constexpr const char* BG_COLOR = "#2E2E2E";    // window, frames, labels, check box, menus, separator
inline constexpr const char* FG_COLOR = "#FFFFFF";    // labels, check box, menus, the entry's insertion cursor
inline constexpr const char* BUTTON_BG = "#3C3C3C";   // buttons, the check box's indicator, highlighted menu entry
inline constexpr const char* BUTTON_FG = "#FFFFFF";   // button text
inline constexpr const char* ENTRY_BG = "#3C3C3C";    // the entry's field
inline constexpr const char* ENTRY_FG = "#FFFFFF";    // the entry's text
inline constexpr const char* DISABLED_FG = "#888888"; // text of every disabled control

// Colours of the state rules.
inline constexpr const char* BUTTON_POINTER_OVER_BG = "#555555"; // a button under the pointer, enabled or not
inline constexpr const char* BUTTON_DISABLED_BG = "#303030";
inline constexpr const char* ENTRY_DISABLED_BG = "#252525";

// The frame that shows keyboard focus on a button or the check box, inside its edges. It appears
// only once focus has moved by keyboard, as the base style's own focus frame does, so a click
// leaves the look unchanged. FG_COLOR stands out from every button background (11:1 on
// BUTTON_BG, 7.5:1 on BUTTON_POINTER_OVER_BG).
inline constexpr const char* FOCUS_FRAME_COLOR = FG_COLOR;
inline constexpr int FOCUS_FRAME_WIDTH = 2; // pixels

inline constexpr const char* FONT_FAMILY = "Helvetica";
inline constexpr int FONT_POINT_SIZE = 10;
inline constexpr int PADDING = 6; // pixels on all four sides: buttons, labels, the entry and the check box

// The Qt style that stands for the theme named "clam", and what standard output says when it is missing.
inline constexpr const char* THEME_STYLE = "Fusion";
inline constexpr const char* THEME_FALLBACK_LINE =
    "Le thème 'clam' n'est pas disponible, utilisation du thème par défaut.";

// Object name of the window's central widget: the palette and styles dress what lies inside it
// and the menu bar, not the message boxes and file dialogs parented to the window.
inline constexpr const char* CONTROLS_OBJECT_NAME = "controls";

// Selects the theme named "clam", applies the palette, fonts and paddings to `root`, the main
// window, and gives the application its icon. Widgets added to the window later are dressed as
// they are polished.
void apply_look(QMainWindow& root);

// The same with the Qt style `style_name` standing for "clam". When Qt has no such style, the
// application keeps Qt's default style and one line is written on standard output.
void apply_look(QMainWindow& root, const QString& style_name);

// The program's icon, drawn at 48, 128 and 256 pixels from app/resources/mirvane.svg (the same
// images that the package installs in the icon theme).
QIcon window_icon();

// Makes `entry` exactly wide enough to show `characters` digits "0" in its own font and padding.
// Call it once the entry sits in the window, so that its font and padding are the window's.
void set_width_in_characters(QLineEdit& entry, int characters);

} // namespace mirvane
