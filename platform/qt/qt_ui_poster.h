// Posting to the UI thread through Qt's event loop.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace mirvane {

// Create it on the UI thread. Operations wait in a queue of our own, and each post asks Qt's
// event loop, with a queued call, to run the oldest one: they run in the order posted.
//
// Its owner closes it before tearing down the threads that post to it, and destroys it only once
// none of them is left: close() drops the operations still waiting and makes every post_and_wait,
// present or future, return at once, so that a thread blocked in one can be joined.
class QtUiPoster final : public QObject {
    Q_OBJECT
public:
    QtUiPoster() = default;
    // Any thread. `op` runs on the UI thread at a later turn of its event loop; once the poster is
    // closed, it is dropped.
    void post(std::function<void()> op);
    // Any thread but the UI thread. Posts `op` and returns once it has run (true), or once the
    // poster is closed (false: `op` has not run and never will).
    bool post_and_wait(std::function<void()> op);
    // UI thread. Drops what is waiting, refuses what comes after and wakes every post_and_wait.
    void close();

private slots:
    void run_next();

private:
    std::mutex mutex_;
    std::condition_variable ran_;               // an operation of post_and_wait has run, or closed
    std::deque<std::function<void()>> waiting_; // guarded by mutex_
    bool closed_ = false;                       // guarded by mutex_
};

} // namespace mirvane
