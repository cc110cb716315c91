// Posting to the UI thread through Qt's event queue.
#pragma once

#include "platform/ui_poster.h"

class QObject;

namespace mirvane {

// Posts to the thread that owns `context` (the UI thread). Posted operations are queued events of
// that one object, so they run in the order posted; an operation posted after `context` is
// destroyed is dropped.
class QtUiPoster final : public UiPoster {
public:
    explicit QtUiPoster(QObject* context) : context_(context) {}
    void post(std::function<void()> op) override;
    void post_and_wait(std::function<void()> op) override;

private:
    QObject* context_;
};

} // namespace mirvane
