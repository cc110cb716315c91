#include "app/look.h"

#include "app/look_pointer_over.h"
#include "app/look_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <cstdio>
#include <utility>

// The icons compiled from resources/icons.qrc into this static library: a program that links the
// library gets them only by calling their initialiser, which must be outside any namespace.
static void init_icon_resources() {
    Q_INIT_RESOURCE(icons);
}

namespace mirvane {
namespace {

// The line edit's inner margin on each side of the text (QLineEdit's own, not configurable).
constexpr int LINE_EDIT_TEXT_MARGIN = 2;

constexpr const char* EMOJI_FONT_FAMILY = "Noto Color Emoji";

// A menu separator is a sunken line: a dark and a light shade of BG_COLOR.
constexpr const char* SEPARATOR_SHADOW = "#1B1B1B";
constexpr const char* SEPARATOR_LIGHT = "#979797";

// The families of every text, for a style sheet: FONT_FAMILY; then the installed font that stands
// in for it, named, since Qt looks for the families of a list by their own names; then colour
// emoji, tried before the fonts that draw some emoji in black and white ("▶️" as a plain triangle).
QString font_families() {
    QStringList families{QString::fromLatin1(FONT_FAMILY)};
    // Qt names a family "Family [Foundry]" when several foundries have it; a list wants the family alone.
    const QString stand_in = QFontInfo(QFont(families.first())).family().section(QLatin1String(" ["), 0, 0);
    if (!families.contains(stand_in))
        families << stand_in;
    if (QFontDatabase::hasFamily(EMOJI_FONT_FAMILY))
        families << QString::fromLatin1(EMOJI_FONT_FAMILY);
    return QLatin1Char('"') + families.join(QLatin1String("\", \"")) + QLatin1Char('"');
}

// Qt style sheet rules, in the order that settles ties: a later rule of the same specificity wins,
// so the pointer-over rule, after the disabled one, is the one that holds when both do.
QString style_sheet() {
    QString sheet = QStringLiteral(R"(
QMainWindow, {C} { background-color: {BG}; }
{C} QWidget { font-family: {FONTS}; font-size: {SIZE}pt; color: {FG}; }
{C} QWidget:disabled { color: {DISABLED_FG}; }
{C} QFrame, {C} QLabel { background-color: {BG}; }
{C} QLabel { padding: {PAD}px; }
{C} QPushButton {
    background-color: {BUTTON_BG}; color: {BUTTON_FG}; font-weight: bold; border: none; padding: {PAD}px;
}
{C} QPushButton:disabled { background-color: {BUTTON_DISABLED_BG}; color: {DISABLED_FG}; }
{C} QPushButton[{POINTER_OVER}="true"] { background-color: {BUTTON_POINTER_OVER_BG}; }
{C} QLineEdit { background-color: {ENTRY_BG}; color: {ENTRY_FG}; padding: {PAD}px; }
{C} QLineEdit:disabled { background-color: {ENTRY_DISABLED_BG}; color: {DISABLED_FG}; }
{C} QCheckBox { background-color: {BG}; padding: {PAD}px; }
QMenuBar, QMenuBar QMenu, {C} QMenu {
    background-color: {BG}; color: {FG}; font-family: {FONTS}; font-size: {SIZE}pt;
}
QMenuBar QMenu, {C} QMenu {
    border-width: 1px; border-style: solid; border-color: {LIGHT} {SHADOW} {SHADOW} {LIGHT};
}
QMenuBar::item { background-color: transparent; }
QMenuBar::item:selected, QMenuBar::item:pressed { background-color: {BUTTON_BG}; color: {FG}; }
QMenuBar QMenu::item:selected, {C} QMenu::item:selected { background-color: {BUTTON_BG}; color: {FG}; }
QMenuBar QMenu::item:disabled, {C} QMenu::item:disabled { color: {DISABLED_FG}; }
QMenuBar QMenu::separator, {C} QMenu::separator {
    background-color: {BG}; height: 0px; margin: 3px 1px;
    border-top: 1px solid {SHADOW}; border-bottom: 1px solid {LIGHT};
}
)");
    const std::pair<const char*, QString> values[] = {
        {"{C}", QStringLiteral("#") + CONTROLS_OBJECT_NAME},
        {"{BG}", BG_COLOR},
        {"{FG}", FG_COLOR},
        {"{BUTTON_BG}", BUTTON_BG},
        {"{BUTTON_FG}", BUTTON_FG},
        {"{ENTRY_BG}", ENTRY_BG},
        {"{ENTRY_FG}", ENTRY_FG},
        {"{DISABLED_FG}", DISABLED_FG},
        {"{BUTTON_POINTER_OVER_BG}", BUTTON_POINTER_OVER_BG},
        {"{BUTTON_DISABLED_BG}", BUTTON_DISABLED_BG},
        {"{ENTRY_DISABLED_BG}", ENTRY_DISABLED_BG},
        {"{POINTER_OVER}", POINTER_OVER_PROPERTY},
        {"{FONTS}", font_families()},
        {"{SIZE}", QString::number(FONT_POINT_SIZE)},
        {"{PAD}", QString::number(PADDING)},
        {"{SHADOW}", SEPARATOR_SHADOW},
        {"{LIGHT}", SEPARATOR_LIGHT},
    };
    for (const auto& [name, value] : values)
        sheet.replace(QLatin1String(name), value);
    return sheet;
}

} // namespace

void apply_look(QMainWindow& root) {
    apply_look(root, QString::fromLatin1(THEME_STYLE));
}

void apply_look(QMainWindow& root, const QString& style_name) {
    QStyle* theme = QStyleFactory::create(style_name);
    if (!theme) {
        std::fputs(THEME_FALLBACK_LINE, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // A null base is Qt's default style.
    QApplication::setStyle(new LookStyle(theme, &root));
    root.setStyleSheet(style_sheet());
    // The window managers that draw no icon of their own from the desktop entry use this one.
    QApplication::setWindowIcon(window_icon());
}

QIcon window_icon() {
    init_icon_resources();
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/mirvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

void set_width_in_characters(QLineEdit& entry, int characters) {
    entry.ensurePolished();
    // Whatever the frame and padding take around the text stays; the text area gets the digits,
    // the line edit's own margins and one pixel for the cursor after the last digit.
    QStyleOptionFrame option;
    option.initFrom(&entry);
    option.lineWidth = entry.hasFrame() ? entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry) : 0;
    const QRect contents = entry.style()->subElementRect(QStyle::SE_LineEditContents, &option, &entry);
    const int digits = entry.fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
    entry.setFixedWidth(entry.width() - contents.width() + digits + 2 * LINE_EDIT_TEXT_MARGIN + 1);
}

} // namespace mirvane
