#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace mirvane {
namespace {

constexpr int LINES = 2;

} // namespace

QString ElidedLabel::shown_text() const {
    const int width = contentsRect().width() - 2 * margin();
    QStringList lines = text().split('\n');
    for (QString& line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideMiddle, width);
    return lines.join('\n');
}

QSize ElidedLabel::with_two_lines(QSize hint) const {
    const int missing = LINES - static_cast<int>(text().count('\n')) - 1;
    if (missing > 0)
        hint.rheight() += missing * fontMetrics().lineSpacing();
    return hint;
}

QSize ElidedLabel::sizeHint() const {
    return with_two_lines(QLabel::sizeHint());
}

QSize ElidedLabel::minimumSizeHint() const {
    return with_two_lines(QLabel::minimumSizeHint());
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
