/*
 * Pins the rows and columns that levels, samples and whole curves map to. The scale tests call
 * LevelToY and SampleToY directly against numbers worked by hand. The trace tests hand a buffer
 * and a RecordedPolyline to one of the Trace functions, then inspect the points it received.
 * PlainLayout supplies plot size and range to both groups, so expected rows follow from its height
 * and expected columns from its width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plain_layout.hpp"
#include "render/curves.hpp"
#include "render/number_rules.hpp"

namespace spectrel2::render {
namespace {

using platform::Point;

// Start and To append to the same vector, so points[0] is the start point and the first bin or
// sample follows at points[1]. Expected counts include that extra point.
class RecordedPolyline final : public PolylineSink {
public:
    void Start(Point at) override {
        ++starts;
        points.push_back(at);
    }
    void To(Point at) override { points.push_back(at); }
    int starts = 0;
    std::vector<Point> points;
};

using testing::PlainLayout;

TEST(LevelToY, DefaultRangeTable) {
    const FrameLayout layout = PlainLayout(300, 182);
    // The rows equal |level| * plotHeight / 91: with 182 rows a decibel takes two, so -45.5 gives
    // 91. The sign is dropped, hence 2.0 lands on 4. Levels of -91 and below pass the last row,
    // 181, without clamping.
    const std::pair<float, int32_t> cases[] = {{0.0f, 0},    {-10.0f, 20},  {-45.5f, 91}, {-90.0f, 180},
                                                {-91.0f, 182}, {-200.0f, 400}, {2.0f, 4}};
    for (const auto& [level, row] : cases) EXPECT_EQ(LevelToY(layout, level), row) << level;
}

TEST(LevelToY, RangeShiftsAndFlips) {
    PropertySet properties;
    properties.GridYMin = 50;
    properties.GridYMax = 100;
    const FrameLayout half = PlainLayout(300, 183, properties);  // yMax 182, offset 91, scale 2
    // 45.5 * 183 / 91 * 2 = 183, less the offset 91 * 2 = 182, leaves row 1.
    EXPECT_EQ(LevelToY(half, -45.5f), 1);
    EXPECT_EQ(LevelToY(half, 0.0f), -182);  // above the plot, not clamped

    properties.GridYMin = 100;
    properties.GridYMax = 0;
    const FrameLayout flipped = PlainLayout(300, 183, properties);
    EXPECT_EQ(LevelToY(flipped, 0.0f), 182);
    // The level scales with plotHeight (183) but the offset with yMax (182), so 182 - 183 ends one
    // row above the plot.
    EXPECT_EQ(LevelToY(flipped, -91.0f), -1);
}

TEST(LevelToY, ConversionsStayDefined) {
    const FrameLayout layout = PlainLayout(300, 182);
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // need fixed results. -3e38 is itself finite, but at two rows per decibel the product exceeds
    // what a float can hold.
    EXPECT_EQ(LevelToY(layout, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(LevelToY(layout, -std::numeric_limits<float>::infinity()), kCoordinateLimit);
    EXPECT_EQ(LevelToY(layout, -3e38f), kCoordinateLimit);

    PropertySet properties;
    properties.GridYMin = properties.GridYMax = 40;
    const FrameLayout empty = PlainLayout(300, 182, properties);
    // A range of zero width leaves nothing to divide by; whatever the input, the result is the
    // bottom row, 182 - 1.
    for (float level : {0.0f, -30.0f, -200.0f}) EXPECT_EQ(LevelToY(empty, level), 181) << level;
    for (float sample : {-32768.0f, 0.0f, 32767.0f}) EXPECT_EQ(SampleToY(empty, sample), 181) << sample;
}

TEST(SampleToY, DefaultRangeTable) {
    const FrameLayout layout = PlainLayout(300, 200);  // yMax 199
    // Zero sits at 199 / 2 = 99.5, truncated to 99, and 16384 at 99.5 - 49.75, truncated to 49.
    // -32768 lies just beyond full scale and still truncates to 199.
    const std::pair<float, int32_t> cases[] = {{32767.0f, 0},    {16384.0f, 49},   {0.0f, 99},      {-1.0f, 99},
                                                {-16384.0f, 149}, {-32767.0f, 199}, {-32768.0f, 199}};
    for (const auto& [sample, row] : cases) EXPECT_EQ(SampleToY(layout, sample), row) << sample;
}

TEST(SampleToY, HalfRangeSpansHalfTheAmplitudes) {
    PropertySet properties;
    properties.GridYMin = 25;
    properties.GridYMax = 75;
    const FrameLayout layout = PlainLayout(300, 201, properties);  // yMax 200
    // Half the range puts half of 32767 on the plot's edges.
    EXPECT_EQ(SampleToY(layout, 16383.5f), 0);
    EXPECT_EQ(SampleToY(layout, 0.0f), 100);
    EXPECT_EQ(SampleToY(layout, -16383.5f), 200);
}

TEST(LogSpectrum, WorkedExamplePositions) {
    const FrameLayout layout = PlainLayout(300, 200);
    std::vector<float> levels(1024, -20.0f);
    RecordedPolyline line;
    TraceLogSpectrum(layout, levels, line);
    // Start point, then bins 1 .. 510.
    ASSERT_EQ(line.points.size(), 511u);
    EXPECT_EQ(line.starts, 1);
    EXPECT_EQ(line.points[0], (Point{0, LevelToY(layout, -20.0f)}));
    // An octave takes 302 / 10 = 30.2 columns and bins spread evenly inside it. Bin 3 is halfway
    // from 2 to 4: 2.5 * 30.2 = 75.5, so 75; a true logarithm would give 78.
    const std::pair<int, int32_t> bins[] = {{1, 30},   {2, 60},   {3, 75},   {4, 90},   {5, 98},   {8, 120},
                                             {16, 151}, {32, 181}, {64, 211}, {128, 241}, {256, 271}, {510, 301}};
    for (const auto& [bin, x] : bins) EXPECT_EQ(line.points[static_cast<std::size_t>(bin)].x, x) << bin;
}

TEST(LogSpectrum, BinsCarryTheFollowingEntry) {
    PropertySet properties;
    properties.WindowArraySize = 64;
    const FrameLayout layout = PlainLayout(300, 182, properties);
    std::vector<float> levels(64);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = -static_cast<float>(i);
    RecordedPolyline line;
    TraceLogSpectrum(layout, levels, line);
    ASSERT_EQ(line.points.size(), 31u);  // start and bins 1 .. 30
    EXPECT_EQ(line.points[0].y, LevelToY(layout, -1.0f));
    EXPECT_EQ(line.points[1].y, LevelToY(layout, -2.0f));
    EXPECT_EQ(line.points[30].y, LevelToY(layout, -31.0f));
    // s = 302 / 6: the first bin stands at trunc(s), the last short of plotWidth.
    EXPECT_EQ(line.points[1].x, 50);
    // Bin 30 is 14/16 into the octave from 16: 5.875 * 302 / 6 = 295.7.
    EXPECT_EQ(line.points[30].x, 295);
}

TEST(LinearSpectrum, PointsSpreadOverThePlot) {
    const FrameLayout layout = PlainLayout(300, 182);
    std::vector<float> levels(64, -200.0f);
    // Entry 0 keeps -200, so a start point taken from it would show up at row 400 instead of 20.
    levels[1] = -10.0f;
    levels[31] = -90.0f;
    RecordedPolyline line;
    TraceLinearSpectrum(layout, levels, line);
    ASSERT_EQ(line.points.size(), 33u);  // start, 31 points, end
    EXPECT_EQ(line.points[0], (Point{0, 20}));
    EXPECT_EQ(line.points[1], (Point{1, 20}));
    EXPECT_EQ(line.points[2], (Point{300 / 31 + 1, 400}));
    EXPECT_EQ(line.points[31], (Point{30 * 300 / 31 + 1, 180}));
    // The end point repeats the last level one column past the plot's width.
    EXPECT_EQ(line.points[32], (Point{301, 180}));
}

TEST(Oscilloscope, PointsSpreadOverThePlot) {
    const FrameLayout layout = PlainLayout(200, 200);
    std::vector<float> samples(64, 0.0f);
    samples[0] = 32767.0f;
    samples[63] = -32767.0f;
    RecordedPolyline line;
    TraceOscilloscope(layout, samples, line);
    ASSERT_EQ(line.points.size(), 66u);
    EXPECT_EQ(line.points[0], (Point{0, 0}));
    EXPECT_EQ(line.points[1], (Point{1, 0}));
    EXPECT_EQ(line.points[2], (Point{200 / 64 + 1, 99}));
    // Unlike the spectrum, the trace uses sample 0 and the whole buffer: 64 samples plus start and
    // end make 66 points.
    EXPECT_EQ(line.points[64], (Point{63 * 200 / 64 + 1, 199}));
    EXPECT_EQ(line.points[65], (Point{201, 199}));
}

TEST(Curves, TooShortBuffersDrawNothing) {
    const FrameLayout layout = PlainLayout(200, 200);
    // The spectrum uses entries 1 to n / 2 - 1, which is 1 to 31 for 64 entries. With n = 3 that
    // upper bound is 0, so not even a start point may be sent.
    for (std::size_t n : {0u, 1u, 2u, 3u}) {
        std::vector<float> levels(n, -10.0f);
        RecordedPolyline linear, log;
        TraceLinearSpectrum(layout, levels, linear);
        TraceLogSpectrum(layout, levels, log);
        EXPECT_TRUE(linear.points.empty()) << n;
        EXPECT_TRUE(log.points.empty()) << n;
    }
    RecordedPolyline scope;
    TraceOscilloscope(layout, {}, scope);
    EXPECT_TRUE(scope.points.empty());
}

}  // namespace
}  // namespace spectrel2::render
