// Watches one of Mutter's remote desktop sessions for its end, on a thread and a session bus
// connection of its own, so that the end is seen at once even while nobody uses the session.
#pragma once

#include <functional>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_slot;

namespace mirvane {

class MutterSessionWatch {
public:
    // Calls `closed` once, on the watch's thread, when Mutter closes the session at `session_path`
    // (its Closed signal: the user stopped the sharing, PipeWire went away), leaves the bus, or the
    // bus itself goes away. Throws SynthesisError when the bus cannot be watched.
    MutterSessionWatch(const std::string& session_path, std::function<void()> closed);
    // Stops the thread; `closed` is not called after this returns.
    ~MutterSessionWatch();
    MutterSessionWatch(const MutterSessionWatch&) = delete;
    MutterSessionWatch& operator=(const MutterSessionWatch&) = delete;

private:
    void run();
    void fire();
    friend struct MutterSessionSignals;

    sd_bus* bus_ = nullptr;
    sd_bus_slot* closed_match_ = nullptr;
    sd_bus_slot* owner_match_ = nullptr;
    int wake_fd_ = -1; // written by the destructor to end the thread
    std::function<void()> closed_;
    bool fired_ = false; // the thread's own
    std::thread thread_; // last: starts once the members above are ready
};

} // namespace mirvane
