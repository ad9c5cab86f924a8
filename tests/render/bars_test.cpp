#include <gtest/gtest.h>

#include <limits>

#include "render/bar_cache.hpp"
#include "plain_layout.hpp"
#include "render/curves.hpp"

namespace spectrel2::render {
namespace {

using testing::PlainLayout;

TEST(BarTop, FollowsLevelToYWithinTheCache) {
    const FrameLayout layout = PlainLayout(300, 200);
    EXPECT_EQ(BarTop(layout, 0.0f), 0);
    EXPECT_EQ(BarTop(layout, -40.0f), LevelToY(layout, -40.0f));
    EXPECT_EQ(BarTop(layout, 3.0f), BarTop(layout, -3.0f));
    // Silence falls at or below the plot's bottom: no bar.
    EXPECT_GE(BarTop(layout, -200.0f), layout.plotHeight);
    EXPECT_EQ(BarTop(layout, -std::numeric_limits<float>::infinity()), kBarTopLimit);
    EXPECT_EQ(BarTop(layout, std::numeric_limits<float>::quiet_NaN()), 0);

    // A tall plot: top never passes the cache's last row, so silence still shows a bar.
    const FrameLayout tall = PlainLayout(300, 800);
    EXPECT_EQ(BarTop(tall, -200.0f), kBarTopLimit);
    EXPECT_EQ(BarTop(tall, -45.5f), 400);
}

TEST(BarTop, FlippedRangeLimitsTopsToTheCache) {
    PropertySet properties;
    properties.GridYMin = 100;
    properties.GridYMax = 0;
    const FrameLayout layout = PlainLayout(300, 200, properties);
    EXPECT_EQ(BarTop(layout, 0.0f), 199);   // loud: a short bar
    EXPECT_EQ(BarTop(layout, -91.0f), 0);   // quiet: clamped from -1
    EXPECT_EQ(BarTop(layout, -200.0f), 0);

    PropertySet tall = properties;
    const FrameLayout tallFlipped = PlainLayout(300, 1000, tall);
    EXPECT_EQ(BarTop(tallFlipped, 0.0f), kBarTopLimit);

    PropertySet empty;
    empty.GridYMin = empty.GridYMax = 30;
    EXPECT_EQ(BarTop(PlainLayout(300, 200, empty), -10.0f), 199);
    EXPECT_EQ(BarTop(PlainLayout(300, 900, empty), -10.0f), kBarTopLimit);
}

TEST(BarEntry, ColumnsSampleTheEntries) {
    const FrameLayout layout = PlainLayout(300, 200);
    EXPECT_EQ(BarEntry(layout, 1024, 0), 1);
    EXPECT_EQ(BarEntry(layout, 1024, 1), 2);
    EXPECT_EQ(BarEntry(layout, 1024, 2), 4);
    EXPECT_EQ(BarEntry(layout, 1024, 299), 510);  // 299 * 511 / 300 + 1
    const FrameLayout wide = PlainLayout(1000, 200);
    EXPECT_EQ(BarEntry(wide, 64, 999), 31);
    EXPECT_EQ(BarEntry(wide, 64, 32), 1);  // a wide plot repeats entries
}

}  // namespace
}  // namespace spectrel2::render
