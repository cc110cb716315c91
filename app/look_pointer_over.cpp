#include "app/look_pointer_over.h"

#include <QEvent>
#include <QStyle>
#include <QWidget>

namespace mirvane {

bool PointerOverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool over = event->type() == QEvent::Enter;
    if (!widget || widget->property(POINTER_OVER_PROPERTY).toBool() == over)
        return false;
    widget->setProperty(POINTER_OVER_PROPERTY, over);
    // Style sheet rules that select on a property are matched again only on a new polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
    return false;
}

} // namespace mirvane
