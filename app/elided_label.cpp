#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace mirvane {

QString ElidedLabel::shown_text() const {
    const int width = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, width);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    const bool elided = shown != text();
    // The tooltip follows what is painted: the width is only final once the label is laid out.
    if (const QString tip = elided ? text() : QString(); toolTip() != tip)
        setToolTip(tip);
    if (!elided) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel paints plain text, with the elided text in place of the whole.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QStyleOption option;
    option.initFrom(this);
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextForceLeftToRight;
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), shown, foregroundRole());
}

} // namespace mirvane
