#include "app/look_entry_cursor.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleHints>

namespace mirvane {

EntryCursor::EntryCursor(QLineEdit* entry) : QObject(entry), entry_(entry) {
    connect(&blink_, &QTimer::timeout, this, [this] {
        shown_ = !shown_;
        entry_->update();
    });
    connect(entry, &QLineEdit::cursorPositionChanged, this, &EntryCursor::show_and_restart_blinking);
    connect(entry, &QLineEdit::textChanged, this, &EntryCursor::show_and_restart_blinking);
    entry->installEventFilter(this);
}

EntryCursor* EntryCursor::of(const QLineEdit* entry) {
    return entry ? entry->findChild<EntryCursor*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void EntryCursor::show_and_restart_blinking() {
    shown_ = true;
    const int half_period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (entry_->hasFocus() && half_period > 0)
        blink_.start(half_period);
    else
        blink_.stop();
    entry_->update();
}

bool EntryCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        show_and_restart_blinking();
        return false;
    case QEvent::Paint:
        // The entry paints itself first; the cursor goes on top.
        static_cast<QObject*>(entry_)->event(event);
        paint_cursor();
        return true;
    default:
        return false;
    }
}

void EntryCursor::paint_cursor() {
    if (!shown_ || !entry_->hasFocus() || !entry_->isEnabled() || entry_->isReadOnly())
        return;
    // The cursor's rectangle as Qt reports it to input methods: one line high, from 5 pixels left
    // of the insertion point.
    const QRect around = entry_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QPainter painter(entry_);
    painter.fillRect(QRect(around.x() + 5, around.y(), 1, around.height() - 1), entry_->palette().text());
}

} // namespace mirvane
