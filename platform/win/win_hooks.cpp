// The global input hooks of the Windows back end.
#include "engine/clock.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_hook_thread.h"
#include "platform/win/win_key_decoder.h"
#include "platform/win/win_tick_time.h"

#include <windows.h>

#include <optional>

namespace mirvane {
namespace {

constexpr std::int32_t WHEEL_STEP = WHEEL_DELTA; // 120 per notch; finer wheels send parts of it

// The tick count read together with the monotonic clock just as the count moves on, so that a
// tick's first moment is known. Waits at most a little more than one tick.
TickTimeMap tick_time_map() {
    const DWORD first = GetTickCount();
    const double give_up = monotonic_now() + 2 * TickTimeMap::TICK_SPAN;
    DWORD tick = first;
    double now = monotonic_now();
    while (tick == first && now < give_up) {
        tick = GetTickCount();
        now = monotonic_now();
    }
    return TickTimeMap(tick, now);
}

// Pointer and keyboard events from hooks on one thread: Windows calls them one at a time, in the
// order the input happened, so a recording keeps that order.
class WinInputHook final : public InputHook {
public:
    WinInputHook(PointerCallbacks pointer, KeyboardCallbacks keyboard)
        : pointer_(std::move(pointer)), keyboard_(std::move(keyboard)),
          thread_(
              pointer_.on_move || pointer_.on_click || pointer_.on_scroll,
              keyboard_.on_key_press || keyboard_.on_key_release,
              [this](int hook_type, std::uintptr_t message, const void* data) {
                  if (hook_type == WH_MOUSE_LL)
                      on_pointer(message, *static_cast<const MSLLHOOKSTRUCT*>(data));
                  else
                      on_key(message, *static_cast<const KBDLLHOOKSTRUCT*>(data));
              },
              [this] { prepare(); }) {}
    ~WinInputHook() override { stop(); }

    void start() override { thread_.start(); }
    void stop() override { thread_.stop(); }

private:
    void prepare() {
        times_ = tick_time_map();
        wheel_ = {0, 0};
        decoder_.reset();
    }

    void on_pointer(std::uintptr_t message, const MSLLHOOKSTRUCT& event) {
        const double time = times_->to_monotonic(event.time, monotonic_now());
        const std::int32_t x = event.pt.x, y = event.pt.y;
        const auto high_word = static_cast<std::int16_t>(HIWORD(event.mouseData));
        switch (message) {
        case WM_MOUSEMOVE:
            if (pointer_.on_move)
                pointer_.on_move(x, y, time);
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return click(x, y, ButtonName::of(PointerButton::Left), message == WM_LBUTTONDOWN, time);
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return click(x, y, ButtonName::of(PointerButton::Right), message == WM_RBUTTONDOWN, time);
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return click(x, y, ButtonName::of(PointerButton::Middle), message == WM_MBUTTONDOWN, time);
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP: {
            // Numbered as X numbers them (8 and 9 are x1 and x2), should a mouse report a third.
            ButtonName button = high_word == XBUTTON1   ? ButtonName::of(PointerButton::X1)
                                : high_word == XBUTTON2 ? ButtonName::of(PointerButton::X2)
                                                        : ButtonName::other(7 + static_cast<std::uint16_t>(high_word));
            return click(x, y, button, message == WM_XBUTTONDOWN, time);
        }
        case WM_MOUSEWHEEL:
            // Positive is away from the user: up.
            return wheel(x, y, wheel_.second, high_word, 0, 1, time);
        case WM_MOUSEHWHEEL:
            // Positive is to the right.
            return wheel(x, y, wheel_.first, high_word, 1, 0, time);
        default:
            return;
        }
    }

    void click(std::int32_t x, std::int32_t y, ButtonName button, bool pressed, double time) {
        if (pointer_.on_click)
            pointer_.on_click(x, y, button, pressed, time);
    }

    // One call per whole step of 120, with what is left over kept for the next event of the axis.
    void wheel(std::int32_t x, std::int32_t y, std::int32_t& pending, std::int32_t delta, std::int32_t dx,
               std::int32_t dy, double time) {
        pending += delta;
        while (pending >= WHEEL_STEP || pending <= -WHEEL_STEP) {
            const std::int32_t sign = pending > 0 ? 1 : -1;
            pending -= sign * WHEEL_STEP;
            if (pointer_.on_scroll)
                pointer_.on_scroll(x, y, sign * dx, sign * dy, time);
        }
    }

    void on_key(std::uintptr_t message, const KBDLLHOOKSTRUCT& event) {
        const double time = times_->to_monotonic(event.time, monotonic_now());
        // Up or down from the message: Wine sends a Unicode key-up without LLKHF_UP.
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (!down && message != WM_KEYUP && message != WM_SYSKEYUP)
            return;
        std::optional<Key> key = decoder_.decode(event.vkCode, event.scanCode, event.flags, down);
        if (!key)
            return;
        const auto& callback = down ? keyboard_.on_key_press : keyboard_.on_key_release;
        if (callback)
            callback(*key, time);
    }

    PointerCallbacks pointer_;
    KeyboardCallbacks keyboard_;
    // Used by the hooks' thread only.
    std::optional<TickTimeMap> times_;            // one map for the one stream of both hooks
    std::pair<std::int32_t, std::int32_t> wheel_; // partial steps, horizontal and vertical
    WinKeyDecoder decoder_;
    WinHookThread thread_;
};

} // namespace

std::unique_ptr<InputHook> make_win_input_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard) {
    return std::make_unique<WinInputHook>(std::move(pointer), std::move(keyboard));
}

} // namespace mirvane
