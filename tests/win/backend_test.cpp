// The back end as the program makes it, with hooks and a synthesizer that work together. (Its
// per-monitor DPI awareness cannot be seen under Wine, whose processes have it from the start.)
#include "win_test_support.h"

namespace mirvane::test {
namespace {

TEST(WinBackend, ServesHooksAndSynthesis) {
    std::unique_ptr<InputBackend> backend = make_input_backend();

    std::atomic<int> presses{0};
    auto hook = backend->create_keyboard_hook(KeyboardCallbacks{[&](const Key& key, double) {
                                                                    if (key.is(SpecialKey::F8))
                                                                        ++presses;
                                                                },
                                                                {}});
    hook->start();
    auto synthesizer = backend->create_synthesizer();
    synthesizer->key(Key::of(SpecialKey::F8), true);
    synthesizer->key(Key::of(SpecialKey::F8), false);
    hook->stop();
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace mirvane::test
