// The synthesizer of the Windows back end, on SendInput.
#include "engine/key_codes.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_key_decoder.h"
#include "platform/win/win_timer_resolution.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

namespace mirvane {
namespace {

// A position of the virtual desktop as SendInput's absolute units (0 to 65535 over its width).
// Windows maps units back with floor(units * size / 65536); rounding up here lands on the pixel
// asked for, every pixel, where the common x * 65535 / (size - 1) misses some.
LONG to_absolute(std::int32_t position, int origin, int size) {
    if (size <= 0)
        return 0;
    const long long offset = static_cast<long long>(position) - origin;
    const long long units = offset <= 0 ? 0 : (offset * 65536 + size - 1) / size;
    return static_cast<LONG>(std::min<long long>(units, 65535));
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

INPUT key_input(WORD vk, WORD scan, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    return input;
}

void send(std::vector<INPUT>& inputs) {
    if (inputs.empty())
        return;
    UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        throw SynthesisError("Windows a refusé l'événement simulé (erreur " + std::to_string(GetLastError()) + ")");
}

// The virtual key that types `c` in `layout`, with whatever modifiers; 0 when none does.
WORD vk_typing(char32_t c, void* layout) {
    if (c == 0 || c > 0xFFFF)
        return 0;
    SHORT scan = VkKeyScanExW(static_cast<WCHAR>(c), static_cast<HKL>(layout));
    return scan == -1 ? 0 : LOBYTE(scan);
}

// The key that gives the dead key in `layout`: the one that types one of its spacing characters,
// which VkKeyScanEx finds among the layout's dead keys too; 0 when the layout has none.
WORD vk_of_dead_key(SpecialKey key, void* layout) {
    for (char32_t c : dead_key_spacing_characters(key)) {
        WORD vk = vk_typing(c, layout);
        if (vk == 0)
            continue;
        WORD scan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, static_cast<HKL>(layout)));
        KeyboardState shifted{};
        shifted[VK_SHIFT] = shifted[VK_LSHIFT] = 0x80;
        if (dead_key_of(vk, scan, KeyboardState{}, layout) == key || dead_key_of(vk, scan, shifted, layout) == key)
            return vk;
    }
    return 0;
}

// The virtual key of a key that is not a character: its row's, or for a keysym the row's that
// has it; a dead key's as the layout in force has it.
VirtualKey vk_of(const Key& key) {
    std::optional<SpecialKey> special;
    if (key.kind == Key::Kind::Special)
        special = key.special;
    else if (key.kind == Key::Kind::Symbol)
        special = special_key_from_keysym(key.keysym);
    if (!special)
        return VirtualKey{};
    if (is_dead_key(*special))
        return VirtualKey{vk_of_dead_key(*special, layout_in_force()), false};
    return special_key_vk(*special);
}

class WinSynthesizer final : public InputSynthesizer {
public:
    void move_to(std::int32_t x, std::int32_t y) override {
        std::vector<INPUT> inputs{mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK)};
        inputs[0].mi.dx = to_absolute(x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN));
        inputs[0].mi.dy = to_absolute(y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
        send(inputs);
    }

    void button(PointerButton button, bool down) override {
        std::vector<INPUT> inputs;
        switch (button) {
        case PointerButton::Left:
            inputs.push_back(mouse_input(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP));
            break;
        case PointerButton::Right:
            inputs.push_back(mouse_input(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP));
            break;
        case PointerButton::Middle:
            inputs.push_back(mouse_input(down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP));
            break;
        case PointerButton::X1:
        case PointerButton::X2:
            inputs.push_back(mouse_input(down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP,
                                         button == PointerButton::X1 ? XBUTTON1 : XBUTTON2));
            break;
        }
        send(inputs);
    }

    void scroll(std::int32_t dx, std::int32_t dy) override {
        std::vector<INPUT> inputs;
        for (std::int32_t i = 0; i < std::abs(dy); ++i)
            inputs.push_back(mouse_input(MOUSEEVENTF_WHEEL, static_cast<DWORD>(dy > 0 ? WHEEL_DELTA : -WHEEL_DELTA)));
        for (std::int32_t i = 0; i < std::abs(dx); ++i)
            inputs.push_back(mouse_input(MOUSEEVENTF_HWHEEL, static_cast<DWORD>(dx > 0 ? WHEEL_DELTA : -WHEEL_DELTA)));
        send(inputs);
    }

    void key(const Key& key, bool down) override {
        if (key.kind != Key::Kind::Character) {
            VirtualKey vk = vk_of(key);
            if (vk.code == 0)
                throw SynthesisError("touche sans équivalent sous Windows : " + key_text(key).as_string());
            if (down)
                refuse_if_for_the_session(vk.code, key);
            send_vk(vk.code, vk.extended, down);
            return;
        }
        if (key.character == 0)
            return;
        void* layout = layout_in_force();
        // A character goes up the way it went down, whatever the modifiers do in between.
        WORD vk = 0;
        auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldCharacter& h) {
            return h.character == key.character || (h.vk != 0 && h.vk == vk_typing(key.character, layout));
        });
        if (held != held_.end()) {
            vk = held->vk;
            if (!down)
                held_.erase(held);
        } else {
            vk = typing_vk(key.character, layout);
            if (down) {
                refuse_if_for_the_session(vk, key);
                held_.push_back(HeldCharacter{key.character, vk});
            }
        }
        if (vk != 0)
            send_vk(vk, false, down);
        else
            send_unicode(key.character, down);
    }

    bool same_key(const Key& a, const Key& b) override {
        if (a == b)
            return true;
        if (a.kind != Key::Kind::Character || b.kind != Key::Kind::Character)
            return false;
        void* layout = layout_in_force();
        WORD vk = vk_typing(a.character, layout);
        return vk != 0 && vk == vk_typing(b.character, layout);
    }

    void finish() override {
        held_.clear();
        sent_down_.reset();
    }

private:
    struct HeldCharacter {
        char32_t character;
        WORD vk; // 0 when typed as a Unicode character
    };

    // The key that types `c` with the modifiers held now, or 0 when none does: then the character
    // is sent as itself (KEYEVENTF_UNICODE). Ctrl and Alt are left out of the comparison, so Ctrl
    // held with c still presses the C key.
    WORD typing_vk(char32_t c, void* layout) {
        WORD vk = vk_typing(c, layout);
        if (vk == 0)
            return 0;
        WORD scan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, static_cast<HKL>(layout)));
        return character_of_key(vk, scan, held_state(), layout) == c ? vk : 0;
    }

    // What is held: the keys this synthesizer pressed, and those that the system says are down.
    KeyboardState held_state() const {
        KeyboardState state{};
        for (int vk :
             {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_SHIFT, VK_CONTROL, VK_MENU})
            state[vk] = (sent_down_[vk] || (GetAsyncKeyState(vk) & 0x8000)) ? 0x80 : 0;
        for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
            state[vk] = GetKeyState(vk) & 1;
        auto either = [&](int generic, int left, int right) { state[generic] |= (state[left] | state[right]); };
        either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        either(VK_MENU, VK_LMENU, VK_RMENU);
        return state;
    }

    bool down_now(int vk) const { return sent_down_[vk] || (GetAsyncKeyState(vk) & 0x8000); }

    // The key combinations that Windows keeps for its own secure desktop: Ctrl+Alt+Delete and
    // Win+L (lock). Injected input cannot give them their effect, and sending their keys
    // would only hand an application a half of them: they are refused instead, with the
    // modifiers held now (pressed by the run or inherited).
    void refuse_if_for_the_session(WORD vk, const Key& key) const {
        const bool ctrl_alt = (down_now(VK_LCONTROL) || down_now(VK_RCONTROL) || down_now(VK_CONTROL)) &&
                              (down_now(VK_LMENU) || down_now(VK_RMENU) || down_now(VK_MENU));
        const bool win = down_now(VK_LWIN) || down_now(VK_RWIN);
        if ((vk == VK_DELETE && ctrl_alt) || (vk == 'L' && win))
            throw RefusedKeyError("touche refusée, elle agirait sur la session Windows : " + key_text(key).as_string());
    }

    // By virtual key, with its scan code too for programs that read that. Never by scan code
    // alone: some systems then report no virtual key at all.
    void send_vk(WORD vk, bool extended, bool down) {
        WORD scan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, static_cast<HKL>(layout_in_force())));
        std::vector<INPUT> inputs{
            key_input(vk, scan, (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP))};
        send(inputs);
        sent_down_[vk] = down;
    }

    // UTF-16 code units, a surrogate pair for a character beyond the BMP.
    void send_unicode(char32_t c, bool down) {
        std::vector<INPUT> inputs;
        const DWORD flags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
        if (c > 0xFFFF) {
            c -= 0x10000;
            inputs.push_back(key_input(0, static_cast<WORD>(0xD800 + (c >> 10)), flags));
            inputs.push_back(key_input(0, static_cast<WORD>(0xDC00 + (c & 0x3FF)), flags));
        } else {
            inputs.push_back(key_input(0, static_cast<WORD>(c), flags));
        }
        send(inputs);
    }

    RaisedTimerResolution timer_resolution_;
    std::vector<HeldCharacter> held_; // characters pressed and not yet released, in press order
    std::bitset<256> sent_down_;      // virtual keys this synthesizer holds down
};

} // namespace

std::unique_ptr<InputSynthesizer> make_win_synthesizer() {
    return std::make_unique<WinSynthesizer>();
}

} // namespace mirvane
