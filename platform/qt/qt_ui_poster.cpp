#include "platform/qt/qt_ui_poster.h"

#include <QMetaObject>

#include <future>
#include <memory>

namespace mirvane {

void QtUiPoster::post(std::function<void()> op) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(op));
    }
    QMetaObject::invokeMethod(this, "run_next", Qt::QueuedConnection);
}

void QtUiPoster::post_and_wait(std::function<void()> op) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([op = std::move(op), done] {
        op();
        done->set_value();
    });
    finished.wait();
}

void QtUiPoster::run_next() {
    std::function<void()> op;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty())
            return;
        op = std::move(waiting_.front());
        waiting_.pop_front();
    }
    op();
}

} // namespace mirvane
