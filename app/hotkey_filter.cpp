#include "app/hotkey_filter.h"

#include <algorithm>

namespace mirvane {

bool HotkeyFilter::press(const Key& key) {
    if (!is_hotkey(key))
        return false;
    std::lock_guard lock(mutex_);
    if (std::find(down_.begin(), down_.end(), key.special) != down_.end())
        return false;
    down_.push_back(key.special);
    return true;
}

void HotkeyFilter::release(const Key& key) {
    if (!is_hotkey(key))
        return;
    std::lock_guard lock(mutex_);
    std::erase(down_, key.special);
}

} // namespace mirvane
