// Posting to the UI thread through Qt's event loop.
#pragma once

#include "platform/ui_poster.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace mirvane {

// Create it on the UI thread. Operations wait in a queue of our own, and each post asks Qt's
// event loop, with a queued call, to run the oldest one: they run in the order posted. Once the
// poster is destroyed, operations still waiting are dropped.
class QtUiPoster final : public QObject, public UiPoster {
    Q_OBJECT
public:
    QtUiPoster() = default;
    void post(std::function<void()> op) override;
    void post_and_wait(std::function<void()> op) override;

private slots:
    void run_next();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_; // guarded by mutex_
};

} // namespace mirvane
