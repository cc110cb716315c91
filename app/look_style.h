// The Qt style behind the window's look: the chosen base style, plus the three rules that a style
// sheet cannot express.
#pragma once

#include <QPointer>
#include <QProxyStyle>

namespace mirvane {

// Wraps `base` (taken over; null means Qt's default style) and, for the widgets of `window` only:
// - tracks the pointer over buttons (see PointerOverTracker), since Qt gives no :hover to a
//   disabled widget;
// - fills the check box's indicator with BUTTON_BG whether checked or not, although the check box
//   itself has the background BG_COLOR;
// - paints the entries' insertion cursor in their text colour (see EntryCursor) instead of Qt's
//   cursor, which inverts the field;
// - draws keyboard focus on the buttons and the check box as a FOCUS_FRAME_COLOR frame instead of
//   the base style's faint tint.
// Message boxes and file dialogs, which are other windows, keep the base style's behaviour.
// UI thread only.
class LookStyle : public QProxyStyle {
public:
    LookStyle(QStyle* base, QWidget* window);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    bool dresses(const QWidget* widget) const;

    QPointer<QWidget> window_;
    QObject* pointer_tracker_;
};

} // namespace mirvane
