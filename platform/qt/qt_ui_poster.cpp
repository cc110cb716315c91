#include "platform/qt/qt_ui_poster.h"

#include <QMetaObject>
#include <QObject>

namespace mirvane {

void QtUiPoster::post(std::function<void()> op) {
    QMetaObject::invokeMethod(context_, std::move(op), Qt::QueuedConnection);
}

void QtUiPoster::post_and_wait(std::function<void()> op) {
    QMetaObject::invokeMethod(context_, std::move(op), Qt::BlockingQueuedConnection);
}

} // namespace mirvane
