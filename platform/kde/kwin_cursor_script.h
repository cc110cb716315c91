// The pointer's position in a KDE Plasma Wayland session, where no client may read it: a small
// KWin script, loaded while a recording runs, tells over D-Bus each time the pointer moves.
#pragma once

#include "platform/linux/pointer_position_source.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace mirvane {

// Used by one thread, its owner. The positions and the failure, on the script's own thread: (x, y)
// in KWin's logical pixels (those of KwinEis::move_to), `time` when the news arrived; the failure
// when KWin left the bus or the connection broke.
class KwinCursorScript final : public PointerPositionSource {
public:
    KwinCursorScript(PositionCallback on_position, FailureCallback on_failure);
    // Stops.
    ~KwinCursorScript() override;
    KwinCursorScript(const KwinCursorScript&) = delete;
    KwinCursorScript& operator=(const KwinCursorScript&) = delete;

    // Loads and runs the script in KWin, and returns once it runs; the first call of `on_position`
    // then gives the pointer's current position. Throws HookError with a French reason when KWin
    // cannot be reached or refuses the script. Does nothing when already started.
    void start() override;
    // Unloads the script and returns once KWin no longer has it. No callback runs after it
    // returns. Idempotent.
    void stop() override;

    // The name KWin knows the script by (its Scripting interface's pluginName), the same for every
    // start of this process.
    static std::string plugin_name();
    // The unique bus name of this object's connection, which the script calls, while started.
    const std::string& bus_name() const { return bus_name_; }
    // The object that the script calls, on this object's own connection.
    static constexpr const char* PATH = "/org/mirvane/CursorPosition";
    static constexpr const char* INTERFACE = "org.mirvane.CursorPosition";
    // How old a call that tells a move may be, by the moment the script saw the move, for that
    // moment to be the move's time (the bus daemon held it, the machine being busy).
    static constexpr double MAX_CALL_AGE = 5.0;

private:
    friend struct BusCalls;
    void moved(sd_bus_message* message);
    void run();
    void fail(const std::string& reason);
    void release();

    PositionCallback on_position_;
    FailureCallback on_failure_;
    // Used by start() and stop(), and between them by the thread alone.
    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    sd_bus_slot* owner_match_ = nullptr;
    std::string bus_name_;
    std::string kwin_owner_; // the unique bus name that owns org.kde.KWin: the only caller let in
    bool failed_ = false;
    int wake_ = -1; // eventfd: stop() wakes the thread
    std::thread thread_;
};

} // namespace mirvane
