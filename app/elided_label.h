// A one-line label that elides its text in the middle when the text is wider than the label.
#pragma once

#include <QLabel>

namespace mirvane {

// Shows text() whole when it fits; otherwise its start and its end joined by "…", centred as
// the label aligns it, and the whole text as the tooltip. text() is always the whole text.
// Plain text on one line only (no rich text, no word wrap). UI thread only.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the label paints: text() itself, or its elided form when it does not fit.
    QString shown_text() const;
};

} // namespace mirvane
