// Posting to the UI thread through Qt's event loop.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace mirvane {

// Create it on the UI thread. Operations wait in a queue of our own, and each post asks Qt's
// event loop, with a queued call, to run the oldest one: they run in the order posted. Once the
// poster is destroyed, operations still waiting are dropped.
class QtUiPoster final : public QObject {
    Q_OBJECT
public:
    QtUiPoster() = default;
    // Any thread. `op` runs on the UI thread at a later turn of its event loop.
    void post(std::function<void()> op);
    // Any thread but the UI thread. Posts `op` and returns once it has run.
    void post_and_wait(std::function<void()> op);

private slots:
    void run_next();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_; // guarded by mutex_
};

} // namespace mirvane
