// Global input hooks: system-wide notification of pointer and keyboard events, observed and never
// swallowed, delivered on the hook's own thread.
#pragma once

#include "engine/action.h"
#include "engine/keys.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace mirvane {

// Every callback runs on the hook's own thread, never on the UI thread. `time` is the moment the
// event happened, in seconds on the monotonic clock of monotonic_now() (engine/clock.h), taken
// from the event's own timestamp where the platform gives one. Positions are root-window pixels.
struct PointerCallbacks {
    std::function<void(std::int32_t x, std::int32_t y, double time)> on_move;
    std::function<void(std::int32_t x, std::int32_t y, ButtonName button, bool pressed, double time)> on_click;
    // One wheel step: dy = 1 up, -1 down; dx = -1 left, 1 right.
    std::function<void(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double time)> on_scroll;
};

struct KeyboardCallbacks {
    std::function<void(const Key& key, double time)> on_key_press;
    // May be empty: then releases are not observed at all.
    std::function<void(const Key& key, double time)> on_key_release;
};

// Called at most once per start of a hook, on one of the hook's own threads, when the hook can no
// longer observe what it must because its source went away (the compositor's screen cast ended,
// say): `reason` is a French text for the user. What the hook observed before has been delivered;
// its owner stops it. A hook whose sources cannot fail that way never calls it.
using HookFailureCallback = std::function<void(const std::string& reason)>;

// Thrown by start() when the hook cannot be created: `what()` is a French reason for the user.
class HookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One global hook. Owned by whoever created it; destroying it stops it. A hook observes the events
// of the callbacks it was given, on one thread, and calls them in the order the events happened:
// pointer and keyboard calls of one hook are never reordered against each other.
class InputHook {
public:
    virtual ~InputHook() = default;
    // Called by the hook's owner (the UI thread for the recording's hooks, the hotkey thread for
    // the hotkey hook). Returns once events are being observed; throws HookError otherwise.
    virtual void start() = 0;
    // Called by the hook's owner; returns promptly. No callback starts after it returns. Idempotent.
    virtual void stop() = 0;
    // Called by the hook's owner after start(): what the user does that this hook cannot observe
    // where the user might expect it to, as a French text; empty when it observes everything.
    virtual std::string unobserved_input() const { return {}; }
};

} // namespace mirvane
