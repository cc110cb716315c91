// Handing operations to the UI thread.
#pragma once

#include <functional>

namespace mirvane {

class UiPoster {
public:
    virtual ~UiPoster() = default;
    // Any thread. `op` runs on the UI thread at a later turn of its event loop; operations run in
    // the order posted.
    virtual void post(std::function<void()> op) = 0;
    // Any thread but the UI thread. Posts `op` and returns once it has run.
    virtual void post_and_wait(std::function<void()> op) = 0;
};

} // namespace mirvane
