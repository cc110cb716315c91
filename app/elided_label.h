// A label of up to two lines that elides each line in the middle when it is wider than the label.
#pragma once

#include <QLabel>

namespace mirvane {

// Shows each line of text() whole when it fits; otherwise its start and its end joined by "…",
// centred as the label aligns it, and the whole text as the tooltip. text() is always the whole
// text. The label always has the height of two lines, so that a text of two lines moves nothing
// below it; a text of one line is centred in that height as the label aligns it. Plain text only
// (no rich text, no word wrap). UI thread only.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the label paints: text() itself, or its lines elided where they do not fit.
    QString shown_text() const;
    // `hint` (for text() as it is) with room for two lines.
    QSize with_two_lines(QSize hint) const;
};

} // namespace mirvane
