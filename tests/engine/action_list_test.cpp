#include "engine/action_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane {
namespace {

// Records of the three forms the list stores apart, in an order that changes form at every step
// and in runs, over a few of the list's index steps.
std::vector<Action> mixed_records(int count) {
    std::vector<Action> records;
    for (int i = 0; i < count; ++i) {
        switch (i % 7) {
        case 0:
        case 1:
        case 2:
            records.push_back(Action::mouse_move(0.001 * i, i, -i));
            break;
        case 3:
        case 4:
            records.push_back(Action::from_object(Object{}));
            break;
        default:
            records.push_back(Action::from_object(Object{{"delay", i}, {"note", "n" + std::to_string(i)}}));
            break;
        }
    }
    return records;
}

TEST(ActionList, GivesBackEveryRecordInOrder) {
    const std::vector<Action> records = mixed_records(3500);
    ActionList list;
    for (const Action& record : records)
        list.push_back(record);
    const ActionList copy = list;

    ASSERT_EQ(list.size(), records.size());
    std::size_t index = 0;
    for (const Action& record : copy) {
        ASSERT_LT(index, records.size());
        EXPECT_EQ(record.is_compact(), records[index].is_compact()) << index;
        EXPECT_EQ(record.to_object(), records[index].to_object()) << index;
        ++index;
    }
    EXPECT_EQ(index, records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(list[i].to_object(), records[i].to_object()) << i;
}

TEST(ActionList, StartsEmpty) {
    ActionList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    list = ActionList{Action::from_object(Object{})};
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].to_object().empty());
}

} // namespace
} // namespace mirvane
