// The one reader of the evdev devices, shared by the hotkeys and a recording, on fake devices
// served by FUSE: each device opened once, fair to every device when one floods, and nothing left
// held when a device goes away.
#include "engine/input_hooks.h"
#include "platform/linux/evdev_devices.h"
#include "support/fake_input_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <linux/input-event-codes.h>
#include <mutex>
#include <optional>
#include <vector>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

constexpr auto WAIT = 10s; // an upper bound only: every wait ends as soon as its event comes

// What one subscriber was handed, for the test thread to wait on. `hold()` makes the reading thread
// stop in the next relative motion it hands on, until `release()`.
class Subscriber {
public:
    EvdevDevices::EventHandler handler() {
        return [this](const input_event& event) {
            std::unique_lock lock(mutex_);
            if (event.type == EV_REL) {
                ++motions_;
                if (hold_) {
                    held_ = true;
                    changed_.notify_all();
                    changed_.wait(lock, [&] { return !hold_; });
                }
            } else if (event.type == EV_KEY) {
                keys_.push_back({event.code, event.value, motions_});
            }
            changed_.notify_all();
        };
    }

    struct Key {
        int code;
        int value;
        long motions_before; // relative motions handed on before it
        bool operator==(const Key&) const = default;
    };

    // The first key event with `code` and `value`, once it has come.
    std::optional<Key> wait_for_key(int code, int value) {
        std::unique_lock lock(mutex_);
        std::optional<Key> found;
        changed_.wait_for(lock, WAIT, [&] {
            for (const Key& key : keys_)
                if (key.code == code && key.value == value)
                    found = key;
            return found.has_value();
        });
        return found;
    }
    std::vector<Key> keys() {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    // Holds the reading thread in the next motion; true once it is held there.
    bool hold() {
        std::unique_lock lock(mutex_);
        hold_ = true;
        return changed_.wait_for(lock, WAIT, [&] { return held_; });
    }
    // Lets the reading thread go on; returns the motions handed on so far.
    long release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
        return motions_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Key> keys_;
    long motions_ = 0;
    bool hold_ = false;
    bool held_ = false;
};

class EvdevReading : public testing::Test {
protected:
    void SetUp() override {
        try {
            fake_ = std::make_unique<test::FakeInputDevices>();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no fake input devices here: " << e.what();
        }
        devices_ = std::make_unique<EvdevDevices>(fake_->folder());
    }
    void TearDown() override {
        devices_.reset();
        fake_.reset();
    }

    std::unique_ptr<test::FakeInputDevices> fake_;
    std::unique_ptr<EvdevDevices> devices_;
};

TEST_F(EvdevReading, EachDeviceIsOpenedOnceForEverySubscriberAndAgainAfterTheLastOneLeft) {
    const int keyboard = fake_->add_keyboard("fake keyboard");
    Subscriber hotkeys, recording;
    const int hotkeys_subscription = devices_->subscribe(hotkeys.handler(), {});
    const int recording_subscription = devices_->subscribe(recording.handler(), {});
    fake_->key(keyboard, KEY_F8, 1);
    EXPECT_TRUE(hotkeys.wait_for_key(KEY_F8, 1));
    EXPECT_TRUE(recording.wait_for_key(KEY_F8, 1));
    EXPECT_EQ(fake_->requested_clocks(keyboard).size(), 1u) << "the keyboard was opened once per subscriber";

    // Leaving hands on what the device holds, to the one leaving too, and nothing after.
    fake_->key(keyboard, KEY_F8, 0);
    devices_->unsubscribe(recording_subscription);
    EXPECT_EQ(recording.keys().size(), 2u) << "what the keyboard held was not handed on before leaving";
    fake_->key(keyboard, KEY_A, 1);
    EXPECT_TRUE(hotkeys.wait_for_key(KEY_A, 1));
    EXPECT_EQ(recording.keys().size(), 2u) << "an event came after its subscriber left";

    devices_->unsubscribe(hotkeys_subscription);
    Subscriber next;
    const int next_subscription = devices_->subscribe(next.handler(), {});
    fake_->key(keyboard, KEY_B, 1);
    EXPECT_TRUE(next.wait_for_key(KEY_B, 1));
    EXPECT_EQ(fake_->requested_clocks(keyboard).size(), 2u) << "the devices stayed open with no subscriber";
    devices_->unsubscribe(next_subscription);
}

TEST_F(EvdevReading, AFloodingDeviceHoldsUpNeitherAnotherKeyboardNorASubscriberLeaving) {
    const int keyboard = fake_->add_keyboard("fake keyboard");
    const int flooder = fake_->add_mouse("a program's own device");
    Subscriber hotkeys, recording;
    const int hotkeys_subscription = devices_->subscribe(hotkeys.handler(), {});
    const int recording_subscription = devices_->subscribe(recording.handler(), {});
    fake_->flood(flooder);

    // F8 comes while the reading thread is in the middle of the flood: it is handed on within two
    // turns of the flooding device (256 events a turn, half of them motions), whatever the backlog.
    ASSERT_TRUE(hotkeys.hold());
    fake_->key(keyboard, KEY_F8, 1);
    const long motions_at_press = hotkeys.release();
    const std::optional<Subscriber::Key> f8 = hotkeys.wait_for_key(KEY_F8, 1);
    ASSERT_TRUE(f8) << "F8 was never read during the flood";
    EXPECT_LE(f8->motions_before - motions_at_press, 256) << "F8 waited behind the flood";

    // Leaving, and the last subscriber's stop, end although the device never empties.
    devices_->unsubscribe(recording_subscription);
    devices_->unsubscribe(hotkeys_subscription);
}

TEST_F(EvdevReading, KeysAndButtonsHeldByADeviceThatGoesAwayAreHandedOnAsReleased) {
    const int keyboard = fake_->add_keyboard("fake keyboard");
    const int mouse = fake_->add_mouse("fake mouse");
    Subscriber hotkeys;
    const int subscription = devices_->subscribe(hotkeys.handler(), {});
    fake_->key(keyboard, KEY_F10, 1);
    fake_->key(keyboard, KEY_LEFTSHIFT, 1);
    fake_->key(keyboard, KEY_LEFTSHIFT, 0);
    fake_->button(mouse, BTN_LEFT, 1);
    ASSERT_TRUE(hotkeys.wait_for_key(BTN_LEFT, 1));
    fake_->remove(keyboard);
    ASSERT_TRUE(hotkeys.wait_for_key(KEY_F10, 0)) << "F10 stays held after its keyboard went";
    fake_->remove(mouse);
    ASSERT_TRUE(hotkeys.wait_for_key(BTN_LEFT, 0));
    std::vector<Subscriber::Key> keys = hotkeys.keys();
    for (Subscriber::Key& key : keys)
        key.motions_before = 0;
    EXPECT_EQ(keys, (std::vector<Subscriber::Key>{{KEY_F10, 1, 0},
                                                  {KEY_LEFTSHIFT, 1, 0},
                                                  {KEY_LEFTSHIFT, 0, 0},
                                                  {BTN_LEFT, 1, 0},
                                                  {KEY_F10, 0, 0},
                                                  {BTN_LEFT, 0, 0}}))
        << "only what was held is released, once";
    devices_->unsubscribe(subscription);
}

TEST_F(EvdevReading, WithoutReadAccessToAnyDeviceSubscribingSaysWhatToDo) {
    fake_->deny_access(fake_->add_keyboard("fake keyboard"));
    Subscriber hotkeys;
    try {
        devices_->subscribe(hotkeys.handler(), {});
        FAIL() << "subscribed without reading any device";
    } catch (const HookError& e) {
        EXPECT_NE(std::string(e.what()).find("groupe « input »"), std::string::npos) << e.what();
    }
    // Once access is given (a device that may be read appears), the next subscriber reads.
    const int keyboard = fake_->add_keyboard("another keyboard");
    const int subscription = devices_->subscribe(hotkeys.handler(), {});
    fake_->key(keyboard, KEY_F8, 1);
    EXPECT_TRUE(hotkeys.wait_for_key(KEY_F8, 1));
    devices_->unsubscribe(subscription);
}

} // namespace
} // namespace mirvane
