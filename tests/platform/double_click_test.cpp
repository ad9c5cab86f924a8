/*
 * Checks which presses pair up as a double click: the second may come up to 500 ms after the first
 * and up to 2 pixels to the right or above, limits included. The rule remembers the earlier press
 * between calls, so each table row uses a new object.
 */
#include "platform/x11/double_click.hpp"

#include <gtest/gtest.h>

namespace spectrel2::platform::x11 {
namespace {

struct PressPair {
    const char* what;
    Point second;
    uint32_t firstMs, secondMs;
    PressKind expected;
};

TEST(DoubleClickRule, ASecondPressSoonAndNearIsADoubleClick) {
    const Point first{100, 50};
    // Times are 32-bit milliseconds that may wrap: from 0xFFFFFF00 to 0x64 is 256 + 100 = 356 ms.
    // Going from 1000 back to 999 must not pair.
    const PressPair cases[] = {
        {"same place at once", {100, 50}, 1000, 1000, PressKind::Double},
        {"at the time limit", {100, 50}, 1000, 1500, PressKind::Double},
        {"just too late", {100, 50}, 1000, 1501, PressKind::Single},
        {"at the box's corner", {102, 48}, 1000, 1100, PressKind::Double},
        {"just outside in x", {103, 50}, 1000, 1100, PressKind::Single},
        {"just outside in y", {100, 47}, 1000, 1100, PressKind::Single},
        {"across the clock's wrap", {100, 50}, 0xFFFFFF00u, 0x00000064u, PressKind::Double},
        {"an earlier time", {100, 50}, 1000, 999, PressKind::Single},
    };
    for (const PressPair& c : cases) {
        DoubleClickRule rule;
        EXPECT_EQ(rule.Press(first, c.firstMs), PressKind::Single) << c.what;
        EXPECT_EQ(rule.Press(c.second, c.secondMs), c.expected) << c.what;
    }
}

TEST(DoubleClickRule, AThirdPressStartsOverAndResetBreaksAPair) {
    DoubleClickRule rule;
    EXPECT_EQ(rule.Press({5, 5}, 10), PressKind::Single);
    EXPECT_EQ(rule.Press({5, 5}, 20), PressKind::Double);
    EXPECT_EQ(rule.Press({5, 5}, 30), PressKind::Single);
    EXPECT_EQ(rule.Press({5, 5}, 40), PressKind::Double);
    // Opens a new pair; without the Reset the press at 60 would complete it, being 10 ms later in
    // the same place.
    rule.Press({5, 5}, 50);
    rule.Reset();
    EXPECT_EQ(rule.Press({5, 5}, 60), PressKind::Single);
    // A single press that was too far becomes the new first one.
    EXPECT_EQ(rule.Press({50, 5}, 70), PressKind::Single);
    EXPECT_EQ(rule.Press({50, 5}, 80), PressKind::Double);
}

}  // namespace
}  // namespace spectrel2::platform::x11
