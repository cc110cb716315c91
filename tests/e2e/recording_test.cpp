// Recording another application's input with F8, and saving it through the real save dialog.
#include "e2e/session.h"

#include "scripts/script_file.h"

#include <filesystem>
#include <thread>

namespace mirvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A record as "type name=value ...", its members after "delay" in file order.
std::string describe(const Object& record) {
    std::string text;
    for (const auto& [name, value] : record) {
        if (name == "delay")
            continue;
        std::string shown = value.is_string()    ? value.as_string()
                            : value.is_integer() ? std::to_string(value.as_integer())
                            : value.is_null()    ? "null"
                                                 : "?";
        text += text.empty() && name == "type" ? shown : " " + name + "=" + shown;
    }
    return text;
}

std::size_t count_key_presses(const std::vector<ClientEvent>& events, const std::string& keysym) {
    std::size_t n = 0;
    for (const ClientEvent& e : events)
        n += e.kind == "key_press" && !e.fields.empty() && e.fields[0] == keysym;
    return n;
}

TEST_F(E2eSession, F8RecordsAnotherClientsInputAndCtrlSSavesItThroughTheDialog) {
    ASSERT_TRUE(focus(client_window_));
    Clock::time_point started = Clock::now();
    // The hotkey hook starts with the program, a moment after its window: until the controls show
    // the recording, F8 is pressed again.
    int f8_presses = 0;
    bool recording = false;
    for (int attempt = 0; attempt < 3 && !recording; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "F8"}));
        ++f8_presses;
        recording = wait_for_recording(3s);
    }
    ASSERT_TRUE(recording) << "F8 pressed in another client did not start a recording";

    // Pointer and keyboard input into the client, with a pause that the delays must show.
    constexpr double PAUSE = 0.4;
    ASSERT_TRUE(xdotool({"mousemove", "650", "450", "mousemove", "700", "480", "click", "1", "click", "3", "click", "4",
                         "click", "5"}));
    std::this_thread::sleep_for(std::chrono::duration<double>(PAUSE));
    ASSERT_TRUE(xdotool({"type", "hi"}));
    ASSERT_TRUE(xdotool({"keydown", "shift", "key", "a", "keyup", "shift"}));
    ASSERT_TRUE(xdotool({"key", "F8"}));
    ++f8_presses;
    ASSERT_TRUE(wait_for_controls(false, 5s)) << "the second F8 did not stop the recording";
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    // The hotkeys are observed, not consumed: the focused client got every F8.
    EXPECT_EQ(count_key_presses(client_events(), "F8"), static_cast<std::size_t>(f8_presses));

    std::string saved = temp_path("recording.json");
    ASSERT_NO_FATAL_FAILURE(choose_file("ctrl+s", "Sauvegarder le script Mirvane", saved));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(saved); }, 5s)) << "nothing was saved at " << saved;
    Value script = read_json(read_file(saved));
    ASSERT_TRUE(script.is_array());

    std::vector<std::string> records;
    double total_delay = 0;
    for (const Value& record : script.as_array()) {
        ASSERT_TRUE(record.is_object());
        const Object& members = record.as_object();
        ASSERT_GE(members.size(), 2u);
        EXPECT_EQ(members[0].first, "delay");
        EXPECT_EQ(members[1].first, "type");
        ASSERT_TRUE(members[0].second.is_double()) << describe(members);
        double delay = members[0].second.as_double();
        EXPECT_GE(delay, 0.0) << describe(members);
        EXPECT_LT(delay, elapsed) << describe(members);
        total_delay += delay;
        records.push_back(describe(members));
        if (records.back() == "key_press key=h") {
            EXPECT_GE(delay, PAUSE - 0.05) << "the pause before typing is missing from the delays";
        }
    }
    EXPECT_LE(total_delay, elapsed);
    const std::vector<std::string> expected{
        "mouse_move x=650 y=450",
        "mouse_move x=700 y=480",
        "mouse_press x=700 y=480 button=left",
        "mouse_release x=700 y=480 button=left",
        "mouse_press x=700 y=480 button=right",
        "mouse_release x=700 y=480 button=right",
        "mouse_scroll x=700 y=480 dx=0 dy=1",
        "mouse_scroll x=700 y=480 dx=0 dy=-1",
        "key_press key=h",
        "key_release key=h",
        "key_press key=i",
        "key_release key=i",
        "key_press key=Key.shift",
        "key_press key=A",
        "key_release key=A",
        "key_release key=Key.shift",
    };
    EXPECT_EQ(records, expected);
    EXPECT_EQ(read_file(saved).find("Key.f8"), std::string::npos) << "F8 itself is never recorded";
}

} // namespace
} // namespace mirvane::e2e
