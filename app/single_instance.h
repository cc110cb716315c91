// One Mirvane per user and display: a second one would obey the same hotkeys and replay every
// action twice. The first holds a lock file and listens on a local socket, both in the user's
// runtime folder (mode 0700, so no other user can take or fake them), named after the display.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace mirvane {

class SingleInstance : public QObject {
public:
    // Called on the UI thread once QApplication exists. Returns the claim, held until it is
    // destroyed, when no other process of this user runs Mirvane on `display_key`; otherwise asks
    // that process to bring its window forward and returns nothing. Where the runtime folder
    // cannot hold the lock, the claim is granted without a guard rather than refusing to start.
    static std::unique_ptr<SingleInstance> claim(const QString& display_key);

    // Runs on the UI thread each time a later instance asks for the window.
    void on_raise_requested(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    explicit SingleInstance(const QString& base_path);
    void accept_requests();

    QLockFile lock_;
    QLocalServer server_;
    std::function<void()> raise_;
};

} // namespace mirvane
