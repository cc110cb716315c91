// One Mirvane per user and display: a second one would obey the same hotkeys and replay every
// action twice. The first holds a lock on a file and listens on a local socket, both in the user's
// runtime folder (mode 0700, so no other user can take or fake them), named after the display.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mirvane {

class SingleInstance;

// What claiming the display gave.
struct InstanceClaim {
    enum class Outcome {
        Claimed,         // no other Mirvane runs here: `instance` holds the lock
        Unguarded,       // the lock could not be used: `instance` runs without it, `problem` says why
        OtherRaised,     // another Mirvane runs here and was asked to show its window
        OtherNotReached, // another Mirvane runs here, but could not be asked to show its window
    };
    Outcome outcome = Outcome::Claimed;
    std::unique_ptr<SingleInstance> instance; // Claimed and Unguarded only
    std::string problem;                      // Unguarded: a French reason
};

class SingleInstance : public QObject {
public:
    // Called on the UI thread once QApplication exists. The lock is one that the system lets go of
    // when its holder ends, however it ends: it can never be left stale. A lock path that is not a
    // plain file (a pipe, a folder, a symbolic link) is not used, and Mirvane starts unguarded.
    static InstanceClaim claim(const QString& display_key);
    ~SingleInstance() override;

    // Runs on the UI thread each time a later instance asks for the window.
    void on_raise_requested(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    SingleInstance() = default;
    void accept_requests();

    static constexpr std::intptr_t NO_LOCK = -1;
    std::intptr_t lock_ = NO_LOCK; // the lock file's descriptor or handle, while held
    QLocalServer server_;
    std::function<void()> raise_;
};

} // namespace mirvane
