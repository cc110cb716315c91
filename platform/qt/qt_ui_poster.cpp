#include "platform/qt/qt_ui_poster.h"

#include <QMetaObject>

#include <memory>

namespace mirvane {

void QtUiPoster::post(std::function<void()> op) {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        waiting_.push_back(std::move(op));
    }
    QMetaObject::invokeMethod(this, "run_next", Qt::QueuedConnection);
}

bool QtUiPoster::post_and_wait(std::function<void()> op) {
    // Set on the UI thread once `op` has run; the poster outlives every waiter, so `this` is safe there.
    auto done = std::make_shared<bool>(false);
    post([this, op = std::move(op), done] {
        op();
        {
            std::lock_guard lock(mutex_);
            *done = true;
        }
        ran_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ran_.wait(lock, [&] { return *done || closed_; });
    return *done;
}

void QtUiPoster::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_.clear();
    }
    ran_.notify_all();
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
