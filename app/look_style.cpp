#include "app/look_style.h"

#include "app/look.h"
#include "app/look_entry_cursor.h"
#include "app/look_pointer_over.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

namespace mirvane {

LookStyle::LookStyle(QStyle* base, QWidget* window)
    : QProxyStyle(base), window_(window), pointer_tracker_(new PointerOverTracker(this)) {}

bool LookStyle::dresses(const QWidget* widget) const {
    return widget && window_ && widget->window() == window_;
}

void LookStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (!dresses(widget))
        return;
    if (qobject_cast<QPushButton*>(widget))
        widget->installEventFilter(pointer_tracker_); // installing twice keeps one filter
    else if (auto* entry = qobject_cast<QLineEdit*>(widget); entry && !EntryCursor::of(entry))
        new EntryCursor(entry);
}

int LookStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // Qt's own cursor in an entry that has an EntryCursor gets no width. QLineEdit asks for this
    // metric without naming the widget, which its option carries.
    if (metric == PM_TextCursorWidth) {
        if (!widget && option)
            widget = qobject_cast<const QWidget*>(option->styleObject);
        if (dresses(widget) && EntryCursor::of(qobject_cast<const QLineEdit*>(widget)))
            return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void LookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox && dresses(widget)) {
        // The check box's background also fills the base style's indicator; the indicator is
        // BUTTON_BG instead, and the check mark keeps the check box's text colour.
        QStyleOptionButton indicator;
        if (auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            indicator = *button;
        else
            static_cast<QStyleOption&>(indicator) = *option;
        indicator.palette.setColor(QPalette::Base, QColor(BUTTON_BG));
        indicator.palette.setColor(QPalette::Text, indicator.palette.windowText().color());
        QProxyStyle::drawPrimitive(element, &indicator, painter, widget);
        return;
    }
    if (element == PE_FrameFocusRect && dresses(widget) &&
        (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QCheckBox*>(widget))) {
        if (!(option->state & State_KeyboardFocusChange))
            return;
        // A button's frame runs along its edges; the check box's around its text, as the base style's.
        const QRect area = qobject_cast<const QPushButton*>(widget) ? widget->rect() : option->rect;
        const QColor colour(FOCUS_FRAME_COLOR);
        const int w = FOCUS_FRAME_WIDTH;
        painter->fillRect(QRect(area.left(), area.top(), area.width(), w), colour);
        painter->fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), colour);
        painter->fillRect(QRect(area.left(), area.top() + w, w, area.height() - 2 * w), colour);
        painter->fillRect(QRect(area.right() - w + 1, area.top() + w, w, area.height() - 2 * w), colour);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace mirvane
