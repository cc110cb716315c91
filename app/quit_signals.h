// SIGTERM, SIGHUP and SIGINT (a session ending, kill, a service manager, Ctrl+C in a terminal)
// take the same way out as the Quitter command: the UI thread's event loop ends, and main() lets
// go of what a playback holds before the process ends. POSIX only.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace mirvane {

class QuitSignals : public QObject {
public:
    // Created and destroyed on the UI thread, at most one at a time. From then on, each of the
    // three signals calls `quit` on the UI thread, at the event loop's next turn (a signal that
    // comes before the loop runs is acted on once it does). Should the hand-over channel not be
    // made (no file descriptors left), the signals keep their default actions.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override; // the signals' default actions again

private:
    void drain();

    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace mirvane
