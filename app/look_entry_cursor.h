// The insertion cursor of a single-line entry, in the entry's text colour.
#pragma once

#include <QObject>
#include <QTimer>

class QLineEdit;

namespace mirvane {

// Qt's own cursor in a QLineEdit inverts the pixels under it, so on a dark field it cannot be
// white. An EntryCursor, a child of its entry, paints the cursor itself, blinking at the platform's
// rate, in the entry's text colour; the style gives Qt's cursor no width. UI thread only.
class EntryCursor : public QObject {
    Q_OBJECT

public:
    explicit EntryCursor(QLineEdit* entry);         // owned by `entry`
    static EntryCursor* of(const QLineEdit* entry); // null when the entry has none

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_and_restart_blinking();
    void paint_cursor();

    QLineEdit* entry_;
    QTimer blink_;
    bool shown_ = true;
};

} // namespace mirvane
