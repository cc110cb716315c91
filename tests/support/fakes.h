// Fakes of the platform interfaces: they record what they were told, and let a test deliver
// events as a hook's thread would.
#pragma once

#include "app/dialogs.h"
#include "engine/input_backend.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirvane::test {

struct FakeBackend;

// Where a fake hook's start or stop waits, on the thread that called it, until the test opens it:
// a back end that takes its time, for as long as the test wants.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_or_reached;
    bool opened = false;
    int waiting = 0; // calls waiting now
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        opened_or_reached.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        opened_or_reached.notify_all();
        opened_or_reached.wait(lock, [&] { return opened; });
        --waiting;
    }
    bool reached() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
};

// A hook whose callbacks the test calls itself. `start_error`, when set, makes start() fail, and
// `start_gate` or `stop_gate`, when set, holds start() or stop() until the test opens it.
// It leaves its backend's lists when destroyed.
struct FakeHook final : InputHook {
    explicit FakeHook(FakeBackend& owner) : owner_(owner) {}
    ~FakeHook() override;
    FakeBackend& owner_;
    const std::thread::id created_on = std::this_thread::get_id();
    PointerCallbacks pointer;
    KeyboardCallbacks keyboard;
    HookFailureCallback on_failure; // a recording hook's
    std::string start_error;
    std::shared_ptr<Gate> start_gate, stop_gate;
    std::atomic<bool> started{false};
    void start() override {
        if (start_gate)
            start_gate->pass();
        if (!start_error.empty())
            throw HookError(start_error);
        started = true;
    }
    void stop() override {
        if (stop_gate)
            stop_gate->pass();
        started = false;
    }
    std::string unobserved_input() const override { return unobserved; }
    std::string unobserved; // what the fake says it cannot observe
};

// What synthesizers were told, one line per call: "move 1 2", "button 0 down", "scroll 0 -1",
// "key Key.f8 up", "finish". Safe to read while a worker writes.
struct SynthesisLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::string refused; // a line that fails with SynthesisError instead: set before a run starts
    void add(std::string line) {
        std::lock_guard lock(mutex);
        if (line == refused)
            throw SynthesisError("refusé : " + line);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

struct FakeSynthesizer final : InputSynthesizer {
    explicit FakeSynthesizer(SynthesisLog& log) : log_(log) {}
    SynthesisLog& log_;
    void log(std::string line) { log_.add(std::move(line)); }
    void move_to(std::int32_t x, std::int32_t y) override {
        log("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void button(PointerButton b, bool down) override {
        log("button " + std::to_string(static_cast<int>(b)) + (down ? " down" : " up"));
    }
    void scroll(std::int32_t dx, std::int32_t dy) override {
        log("scroll " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void key(const Key& k, bool down) override {
        Value text = key_text(k);
        log("key " + (text.is_string() ? text.as_string() : "null") + (down ? " down" : " up"));
    }
    void finish() override { log("finish"); }
};

// Hands out FakeHooks (kept here so the test can reach them) and FakeSynthesizers that all log
// into `synthesized`.
struct FakeBackend final : InputBackend {
    std::mutex mutex;
    std::vector<FakeHook*> recording_hooks, keyboard_hooks; // the live ones
    int recording_hooks_created = 0;
    std::string hook_start_error;     // given to every hook created from now on: set with fail_hook_starts()
    std::string synthesizer_error;    // when set, create_synthesizer() fails with it
    std::string recording_unobserved; // what each recording hook created from now on cannot observe
    // Given to each recording hook created from now on (set under the lock): its start or its
    // stop waits until the test opens the gate.
    std::shared_ptr<Gate> recording_start_gate, recording_stop_gate;
    SynthesisLog synthesized;

    // The hotkey thread creates its hook while the test goes on: the error is set under the lock.
    void fail_hook_starts(std::string error) {
        std::lock_guard lock(mutex);
        hook_start_error = std::move(error);
    }
    // Recording hooks created from now on start, or stop, only once the test opens the gate.
    std::shared_ptr<Gate> hold_recording_starts() {
        std::lock_guard lock(mutex);
        return recording_start_gate = std::make_shared<Gate>();
    }
    std::shared_ptr<Gate> hold_recording_stops() {
        std::lock_guard lock(mutex);
        return recording_stop_gate = std::make_shared<Gate>();
    }
    // Lets every start and stop held go on, and holds no more.
    void open_gates() {
        std::lock_guard lock(mutex);
        for (auto* gate : {&recording_start_gate, &recording_stop_gate})
            if (*gate) {
                (*gate)->open();
                gate->reset();
            }
    }
    // Reports a move through the newest live recording hook, as its own thread would; the lock
    // keeps the hook alive meanwhile.
    void move_through_newest_recording_hook(std::int32_t x, std::int32_t y, double time) {
        std::lock_guard lock(mutex);
        if (!recording_hooks.empty())
            recording_hooks.back()->pointer.on_move(x, y, time);
    }
    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                     HookFailureCallback on_failure) override {
        auto hook = std::make_unique<FakeHook>(*this);
        hook->pointer = std::move(pointer);
        hook->keyboard = std::move(keyboard);
        hook->on_failure = std::move(on_failure);
        hook->unobserved = recording_unobserved;
        std::lock_guard lock(mutex);
        hook->start_error = hook_start_error;
        hook->start_gate = recording_start_gate;
        hook->stop_gate = recording_stop_gate;
        recording_hooks.push_back(hook.get());
        ++recording_hooks_created;
        return hook;
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        auto hook = std::make_unique<FakeHook>(*this);
        hook->keyboard = std::move(callbacks);
        std::lock_guard lock(mutex);
        hook->start_error = hook_start_error;
        keyboard_hooks.push_back(hook.get());
        return hook;
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override {
        if (!synthesizer_error.empty())
            throw SynthesisError(synthesizer_error);
        return std::make_unique<FakeSynthesizer>(synthesized);
    }
};

inline FakeHook::~FakeHook() {
    std::lock_guard lock(owner_.mutex);
    std::erase(owner_.recording_hooks, this);
    std::erase(owner_.keyboard_hooks, this);
}

// Records every box as "warning|title|text"; dialogs return the queued answers (nothing = cancel).
struct FakeDialogs final : Dialogs {
    std::vector<std::string> boxes;
    std::deque<std::optional<std::string>> paths;
    std::vector<std::string> dialog_titles;
    std::function<void()> while_open; // runs while a file dialog is open, as the hotkeys may
    void warning(const std::string& t, const std::string& x) override { boxes.push_back("warning|" + t + "|" + x); }
    void information(const std::string& t, const std::string& x) override { boxes.push_back("info|" + t + "|" + x); }
    void error(const std::string& t, const std::string& x) override { boxes.push_back("error|" + t + "|" + x); }
    void notice(const std::string& t, const std::string& x) override { boxes.push_back("notice|" + t + "|" + x); }
    std::optional<std::string> ask_save_path(const std::string& title) override { return next(title); }
    std::optional<std::string> ask_open_path(const std::string& title) override { return next(title); }
    std::optional<std::string> next(const std::string& title) {
        dialog_titles.push_back(title);
        if (while_open)
            while_open();
        if (paths.empty())
            return std::nullopt;
        auto p = paths.front();
        paths.pop_front();
        return p;
    }
};

} // namespace mirvane::test
