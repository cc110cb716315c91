// The order and the positions of a Wayland recording's events, as the merge gives them: device
// events at once with their own times, positions late from the compositor (a screen cast's frames).
#include "platform/linux/event_merge.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <string>
#include <variant>
#include <vector>

namespace mirvane {
namespace {

// What happens at a moment of a case: a device's event, a mouse's report or a frame's position
// arrives, or the merge is asked for what is due (`take`; at the end of a case, everything held, as at a stop).
struct Input {
    double time;
    unsigned short type, code;
    int value;
};
struct Position {
    double frame_time;
    std::int32_t x, y;
};
struct Take {
    double now;
};
// One report of a mouse: REL_X and REL_Y where nonzero, at one time.
struct Rel {
    double time;
    int dx, dy;
};
using Step = std::variant<Input, Position, Take, Rel>;

// "click 1.030 at 10,20", "move 1.020 to 30,40": what came out, in order.
std::string line_of(const MergedEvent& e) {
    char text[80];
    if (!e.input)
        std::snprintf(text, sizeof text, "move %.3f to %d,%d", e.time, e.x, e.y);
    else
        std::snprintf(text, sizeof text, "%s %d %.3f at %d,%d", e.input->type == EV_KEY ? "key" : "rel", e.input->code,
                      e.time, e.x, e.y);
    return text;
}

std::vector<std::string> run(const std::vector<Step>& steps, double hold = 0.5) {
    EventMerge merge(hold, true);
    std::vector<std::string> out;
    auto take = [&](double now, bool all) {
        for (const MergedEvent& e : merge.take(now, all))
            out.push_back(line_of(e));
    };
    for (const Step& step : steps) {
        if (const auto* in = std::get_if<Input>(&step)) {
            input_event e{};
            e.type = in->type;
            e.code = in->code;
            e.value = in->value;
            merge.add_input(e, in->time);
        } else if (const auto* r = std::get_if<Rel>(&step)) {
            for (auto [code, value] : {std::pair{REL_X, r->dx}, std::pair{REL_Y, r->dy}}) {
                input_event e{};
                e.type = EV_REL;
                e.code = static_cast<unsigned short>(code);
                e.value = value;
                if (value != 0)
                    merge.add_input(e, r->time);
            }
        } else if (const auto* p = std::get_if<Position>(&step)) {
            merge.add_position(p->x, p->y, p->frame_time);
        } else {
            take(std::get<Take>(step).now, false);
            out.push_back("--");
        }
    }
    take(0, true);
    return out;
}

Input press(double time, unsigned short code = BTN_LEFT) {
    return {time, EV_KEY, code, 1};
}
Input rel_x(double time) {
    return {time, EV_REL, REL_X, 3};
}
Rel rel(double time, int dx, int dy) {
    return {time, dx, dy};
}
Input abs_x(double time) {
    return {time, EV_ABS, ABS_MT_POSITION_X, 700};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

TEST(EventMerge, OrdersEventsAndPositionsByTheTimeTheyHappened) {
    const Case cases[] = {
        {"a click before the first frame happened where the first frame puts the pointer",
         {press(1.005), Take{1.6}, Position{1.040, 100, 200}, Take{1.6}},
         {"--", "key 272 1.005 at 100,200", "--"}},
        {"the first position is no move of its own",
         {Position{1.0, 100, 200}, press(1.1), Position{1.2, 100, 200}},
         {"key 272 1.100 at 100,200"}},
        {"a position takes the time of the mouse's motion before its frame, so the click after the motion "
         "comes after the move",
         {Position{1.0, 0, 0}, rel_x(1.020), press(1.030), Position{1.050, 30, 40}},
         {"move 1.020 to 30,40", "key 272 1.030 at 30,40"}},
        {"a touchpad's or touchscreen's absolute motion marks the time as well",
         {Position{1.0, 0, 0}, abs_x(1.020), press(1.030), Position{1.050, 30, 40}},
         {"move 1.020 to 30,40", "key 272 1.030 at 30,40"}},
        {"a frame with no motion near it keeps its own time (the pointer was moved another way)",
         {Position{1.0, 0, 0}, rel_x(1.0), press(1.030), Position{1.500, 30, 40}},
         {"key 272 1.030 at 0,0", "move 1.500 to 30,40"}},
        {"two mice: each motion is a move along their path, and the position takes the time of the motion nearest "
         "before the frame, whichever device made it",
         {Position{1.0, 0, 0}, rel_x(1.010), rel_x(1.025), press(1.020, BTN_RIGHT), Position{1.040, 5, 6}},
         {"move 1.010 to 3,3", "key 273 1.020 at 3,3", "move 1.025 to 5,6"}},
        {"between two frames, each motion of the mouse is a move along its path, scaled to pass through both "
         "positions",
         {Position{1.0, 100, 100}, rel(1.010, 2, 1), rel(1.020, 2, 0), rel(1.030, 4, 1), press(1.035),
          Position{1.045, 116, 104}},
         {"move 1.010 to 104,102", "move 1.020 to 108,102", "move 1.030 to 116,104", "key 272 1.035 at 116,104"}},
        {"a curved path keeps its curve: the acceleration scales both axes alike, also the one on which the "
         "pointer came back to where it was",
         {Position{1.0, 0, 0}, rel(1.010, 5, -5), rel(1.020, 5, 5), Position{1.030, 20, 0}},
         {"move 1.010 to 10,-10", "move 1.020 to 20,0"}},
        {"a path that turned back on itself is drawn with the scale of the last straight one, and bent to end "
         "where the pointer went",
         {Position{1.0, 0, 0}, rel(1.010, 4, 0), rel(1.020, 4, 0), Position{1.030, 16, 0}, rel(1.040, 10, 0),
          rel(1.050, -9, 0), Position{1.060, 26, 0}},
         {"move 1.010 to 8,0", "move 1.020 to 16,0", "move 1.040 to 40,0", "move 1.050 to 26,0"}},
        {"a frame that a busy GNOME took before it had performed the mouse's last reports shows the pointer on "
         "the way to an earlier one: it takes that one's time, and the later reports come with the next frame",
         {Position{1.0, 0, 0}, rel(1.010, 10, 0), rel(1.020, 10, 0), rel(1.030, 0, 10), rel(1.040, 0, 10),
          Position{1.045, 20, 0}, Position{1.080, 20, 20}},
         {"move 1.010 to 10,0", "move 1.020 to 20,0", "move 1.030 to 20,10", "move 1.040 to 20,20"}},
        {"on a straight way, the frame takes the time of the last report",
         {Position{1.0, 0, 0}, rel(1.010, 10, 0), rel(1.020, 10, 0), Position{1.045, 40, 0}},
         {"move 1.010 to 20,0", "move 1.020 to 40,0"}},
        {"a mouse that moved against the way the pointer went (another program moved it too) is placed by count",
         {Position{1.0, 0, 0}, rel(1.010, 5, 0), rel(1.020, 5, 0), Position{1.030, -10, 0}},
         {"move 1.010 to -5,0", "move 1.020 to -10,0"}},
        {"a touchpad's motions mark the time but draw no path",
         {Position{1.0, 0, 0}, abs_x(1.010), abs_x(1.020), Position{1.030, 8, 0}},
         {"move 1.020 to 8,0"}},
        {"events are held until they are due, then come in order",
         {Position{1.0, 0, 0}, press(1.1), Take{1.5}, press(1.2, BTN_RIGHT), Take{1.65}, Take{1.75}},
         {"--", "key 272 1.100 at 0,0", "--", "key 273 1.200 at 0,0", "--"}},
        {"a position later than the hold comes after what was handed on, never as a step back",
         {Position{1.0, 0, 0}, press(1.1), press(1.7, BTN_RIGHT), Take{2.3}, Position{1.5, 9, 9}},
         {"key 272 1.100 at 0,0", "key 273 1.700 at 0,0", "--", "move 1.700 to 9,9"}},
        {"a click right after a motion waits for the position the motion gave, when its frame comes later than "
         "the hold",
         {Position{1.0, 0, 0}, rel_x(1.020), press(1.030), Take{1.6}, Position{1.050, 30, 40}, Take{1.7}},
         {"--", "move 1.020 to 30,40", "key 272 1.030 at 30,40", "--"}},
        {"a motion that moved nothing holds the events right after it for a while, and the later ones not",
         {Position{1.0, 0, 0}, rel_x(1.020), press(1.030), Take{3.0}, Take{3.1}, press(5.0, BTN_RIGHT), Take{5.6}},
         {"--", "key 272 1.030 at 0,0", "--", "key 273 5.000 at 0,0", "--"}},
        {"at the stop, what is held comes out in order, positions in it included",
         {Position{1.0, 0, 0}, press(1.1), Position{1.15, 7, 8}, press(1.2, BTN_RIGHT)},
         {"key 272 1.100 at 0,0", "move 1.150 to 7,8", "key 273 1.200 at 7,8"}},
        {"a key's event and a wheel step keep their order",
         {Position{1.0, 0, 0}, Input{1.1, EV_REL, REL_WHEEL, 1}, press(1.1, KEY_A)},
         {"rel 8 1.100 at 0,0", "key 30 1.100 at 0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.steps), c.expected);
    }
}

TEST(EventMerge, NothingIsDueBeforeTheFirstPositionAndWithoutPositionsEverythingIsDueAtOnce) {
    input_event click{};
    click.type = EV_KEY;
    click.code = BTN_LEFT;
    click.value = 1;

    EventMerge recording(0.5, true);
    recording.add_input(click, 1.0);
    EXPECT_FALSE(recording.next_due());
    EXPECT_TRUE(recording.take(100.0, false).empty());
    recording.add_position(3, 4, 1.2);
    ASSERT_TRUE(recording.next_due());
    std::vector<MergedEvent> out = recording.take(100.0, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 3);

    EventMerge hotkeys(0.0, false);
    hotkeys.add_input(click, 1.0);
    EXPECT_EQ(hotkeys.next_due(), 1.0);
    EXPECT_EQ(hotkeys.take(1.0, false).size(), 1u);
}

} // namespace
} // namespace mirvane
