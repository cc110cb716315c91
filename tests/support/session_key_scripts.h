// Scripts that try to reach the display server or the session through key combinations, for the
// back ends' tests: each case presses and releases everything it uses, then types "z", so that
// the cases can be played one after another and what follows a refusal can be seen to play.
#pragma once

#include "engine/action_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace mirvane::test {

struct SessionKeyCase {
    std::string what;
    ActionList actions;
    std::uint64_t refused = 0; // presses that the synthesizer must refuse
};

inline Action press(const Key& key) {
    return Action::key(true, 0.0, key);
}
inline Action release(const Key& key) {
    return Action::key(false, 0.0, key);
}

// Presses `keys` in order, releases them in the reverse order, then types "z".
inline ActionList chord(const std::vector<Key>& keys) {
    ActionList actions;
    for (const Key& k : keys)
        actions.push_back(press(k));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        actions.push_back(release(*it));
    actions.push_back(press(Key::of_char(U'z')));
    actions.push_back(release(Key::of_char(U'z')));
    return actions;
}

// Every order of presses of Ctrl, Alt and `key`: in each, the press that completes the
// combination is refused (the key's own, or a modifier's while the key is held, which the
// server's autorepeat would press again).
inline void add_every_order(std::vector<SessionKeyCase>& cases, const std::string& name, const Key& key) {
    std::array<int, 3> order{0, 1, 2};
    const Key keys[] = {Key::of(SpecialKey::CtrlL), Key::of(SpecialKey::AltL), key};
    const char* names[] = {"Ctrl", "Alt", name.c_str()};
    do {
        std::string what;
        std::vector<Key> pressed;
        for (int i : order) {
            what += (what.empty() ? "" : "+") + std::string(names[i]);
            pressed.push_back(keys[i]);
        }
        cases.push_back({what, chord(pressed), 1});
    } while (std::next_permutation(order.begin(), order.end()));
}

// Ctrl+Alt+F1 to F12 in every order of presses; with `terminate`, for a layout that maps
// Ctrl+Alt+Backspace to Terminate_Server, that combination in every order too; the server's keys
// by their own names; and a combination whose modifiers come from earlier records.
inline std::vector<SessionKeyCase> session_key_cases(bool terminate) {
    std::vector<SessionKeyCase> cases;
    for (int n = 1; n <= 12; ++n)
        add_every_order(cases, "F" + std::to_string(n),
                        Key::of(static_cast<SpecialKey>(static_cast<int>(SpecialKey::F1) + n - 1)));
    if (terminate)
        add_every_order(cases, "Backspace", Key::of(SpecialKey::Backspace));
    // Terminate_Server, XF86Switch_VT_1 and _12, and the grab and video mode keys.
    for (std::uint32_t keysym : {0xFED5u, 0x1008FE01u, 0x1008FE0Cu, 0x1008FE20u, 0x1008FE21u, 0x1008FE22u, 0x1008FE23u,
                                 0x1008FE24u, 0x1008FE25u})
        cases.push_back({"keysym " + std::to_string(keysym), chord({Key::of_symbol(keysym)}), 1});
    ActionList inherited{press(Key::of(SpecialKey::CtrlL)), press(Key::of_char(U'x')), release(Key::of_char(U'x')),
                         press(Key::of(SpecialKey::AltL)),  press(Key::of_char(U'y')), release(Key::of_char(U'y'))};
    for (const Action& a : chord({Key::of(SpecialKey::F3)}))
        inherited.push_back(a);
    inherited.push_back(release(Key::of(SpecialKey::AltL)));
    inherited.push_back(release(Key::of(SpecialKey::CtrlL)));
    cases.push_back({"Ctrl and Alt from earlier records, then F3", inherited, 1});
    return cases;
}

} // namespace mirvane::test
