// What a synthesized key costs and how long a run's end takes, on a private Xvfb, in one run:
// - a key press and release through the synthesizer (which follows the modifier state without
//   asking the server) beside one XkbGetState round trip, the question it used to ask at each press;
// - finish() after keys typed on the layout's own keys beside finish() after keys typed on borrowed
//   keycodes, whose giving back must not hold up the end of the run.
#include "engine/clock.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

using namespace mirvane;

namespace {

double per_call_us(int count, const auto& call) {
    double start = monotonic_now();
    for (int i = 0; i < count; ++i)
        call(i);
    return (monotonic_now() - start) / count * 1e6;
}

} // namespace

int main() {
    test::PrivateXvfb xvfb;
    auto synthesizer = make_x11_synthesizer(xvfb.display_name());
    Display* display = XOpenDisplay(xvfb.display_name().c_str());
    if (display == nullptr)
        return 1;

    constexpr int KEYS = 20000;
    const char32_t letters[] = {U'a', U'B', U'c', U'D'}; // Shift added for the capitals
    double key_us = per_call_us(KEYS, [&](int i) {
        Key key = Key::of_char(letters[i % 4]);
        synthesizer->key(key, true);
        synthesizer->key(key, false);
    });
    double state_us = per_call_us(KEYS, [&](int) {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
    });
    synthesizer->finish();
    std::printf("one key press and release (a, B, c, D): %.1f us; one XkbGetState round trip: %.1f us "
                "(ratio %.2f)\n",
                key_us, state_us, state_us / key_us);

    constexpr int RUNS = 20;
    auto run_end_us = [&](char32_t c) {
        double total = 0.0;
        for (int i = 0; i < RUNS; ++i) {
            synthesizer->key(Key::of_char(c), true);
            synthesizer->key(Key::of_char(c), false);
            double start = monotonic_now();
            synthesizer->finish();
            total += monotonic_now() - start;
        }
        return total / RUNS * 1e6;
    };
    double own_us = run_end_us(U'a');
    double borrowed_us = run_end_us(U'\u00E9'); // not on the US layout: typed on a borrowed keycode
    std::printf("finish() after a key of the layout: %.1f us; after a borrowed keycode: %.1f us (ratio %.2f)\n", own_us,
                borrowed_us, borrowed_us / own_us);
    XCloseDisplay(display);
    return 0;
}
