// Input synthesis: pointer moves, buttons, wheel steps and keys sent to the whole desktop.
#pragma once

#include "engine/action.h"
#include "engine/keys.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace mirvane {

// Thrown when synthesis is not available: `what()` is a French reason for the user.
class SynthesisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by key() for a press that would act on the display server or the session rather than on
// an application (acts_on_server), with what is held at that moment: nothing of it is sent.
class RefusedKeyError : public SynthesisError {
public:
    using SynthesisError::SynthesisError;
};

// Used by one thread at a time (the playback worker; at quit, the UI thread after the worker has
// been fenced off). Each call delivers its event before it returns, without waiting for the
// server's answer. The caller tracks what is held down and releases it; the synthesizer itself
// only restores what it changed on its own (finish()).
class InputSynthesizer {
public:
    virtual ~InputSynthesizer() = default;
    virtual void move_to(std::int32_t x, std::int32_t y) = 0;
    virtual void button(PointerButton button, bool down) = 0;
    // |dy| wheel steps up (dy > 0) or down, then |dx| steps right (dx > 0) or left.
    virtual void scroll(std::int32_t dx, std::int32_t dy) = 0;
    // A character key presses whatever key types that character in the layout in force. A press
    // that would act on the server or the session throws RefusedKeyError: the caller then sends
    // neither it nor its release.
    virtual void key(const Key& key, bool down) = 0;
    // Whether the two keys are typed with the same key of the keyboard ('a' and 'A' on most
    // layouts), so that a press of one and a release of the other go to the same key.
    virtual bool same_key(const Key& a, const Key& b) { return a == b; }
    // Ends a run, once nothing is held any more; returns once the server has performed every
    // event sent (X11: it has handled the requests; GNOME: Mutter has handled the calls).
    // Temporary changes (such as keyboard mappings borrowed to type a key that the layout lacks)
    // are undone soon after without holding up the caller, unless a new run uses them first;
    // destroying the synthesizer undoes them before it returns.
    virtual void finish() = 0;
    // Any thread: calls `lost` once, from any thread (the caller's own too, inside a call of
    // this synthesizer), when synthesis has ended for good and no later call can succeed (GNOME:
    // the remote desktop session was closed), with the reason in French. An empty function calls
    // nothing more; once this returns, the earlier one is not running.
    virtual void on_lost(std::function<void(const std::string& reason)> lost) { (void)lost; }
    // As finish(), but done before it returns, waiting as long as that takes: for quitting during
    // a run, when no later moment will come.
    virtual void finish_now() { finish(); }
};

} // namespace mirvane
