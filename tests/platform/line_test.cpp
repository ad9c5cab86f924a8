/*
 * Checks which pixels DrawLinePixels and DrawPolylinePixels light, comparing sets of coordinates
 * so that drawing order does not matter. Lines are drawn on a fresh image, read back by Drawn, and
 * held against pixels listed by hand or computed by ReferenceLine, a slow walk over the whole
 * unclipped line. The polyline test uses DrawLinePixels itself as its reference.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/raster/pixel_ops.hpp"

namespace spectrel2::platform::raster {
namespace {

constexpr uint32_t kInk = 0x00FF00FFu;
using Pixels = std::set<std::pair<int32_t, int32_t>>;

// The rule stated plainly: every step of the unclipped line, the minor
// coordinate as an exact fraction rounded to nearest with halves going to the
// smaller coordinate; keep what lies inside `clip`.
Pixels ReferenceLine(Point from, Point to, const Rect& clip) {
    Pixels lit;
    // 64 bits, because i * dy reaches about 4e12 for the end points a million away.
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    // Stops before n, so the end point is not lit. A zero-length line has n = 0 and never reaches
    // the division.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t numerator = i * (xMajor ? dy : dx);
        int64_t base = numerator / n;
        // Division truncates towards zero, so negative quotients are moved down to the floor. From
        // (4,2) to (0,0) at i = 1: -2 / 4 gives 0, then base -1 and fraction 2; the tie stays at
        // -1, which lights (3,1).
        if (numerator % n != 0 && numerator < 0) --base;
        const int64_t fraction = numerator - base * n;  // in [0, n)
        const int64_t minor = base + (2 * fraction > n ? 1 : 0);
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t x = xMajor ? from.x + major : from.x + minor;
        const int64_t y = xMajor ? from.y + minor : from.y + major;
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) lit.insert({int32_t(x), int32_t(y)});
    }
    return lit;
}

// Only the exact ink value counts as lit.
Pixels Drawn(const RasterImage& image) {
    Pixels lit;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            if (image.At(x, y) == kInk) lit.insert({x, y});
    return lit;
}

Pixels DrawOne(Point from, Point to, Size size = {16, 16}, Rect clip = {0, 0, 16, 16}) {
    RasterImage image(size.width, size.height);
    DrawLinePixels(image, clip, from, to, kInk);
    return Drawn(image);
}

struct HandCase {
    const char* name;
    Point from, to;
    Pixels expected;
};

// These sets do not come from ReferenceLine, so they also catch a rounding mistake that it might
// share with the drawing code. Reversing a line changes the set, since the start is lit and the
// end is not.
TEST(DrawLinePixels, HandComputedPixels) {
    const HandCase cases[] = {
        {"horizontal right", {1, 2}, {5, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"horizontal left", {5, 2}, {1, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"vertical down", {3, 1}, {3, 4}, {{3, 1}, {3, 2}, {3, 3}}},
        {"vertical up", {3, 4}, {3, 1}, {{3, 4}, {3, 3}, {3, 2}}},
        {"diagonal down right", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal up right", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}}},
        {"diagonal up left", {3, 3}, {0, 0}, {{3, 3}, {2, 2}, {1, 1}}},
        {"diagonal down left", {3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}}},
        // Half-way steps go to the smaller coordinate, whichever way the line runs.
        {"shallow ties down right", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow ties up left", {4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {"steep ties", {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"steep ties reversed", {2, 4}, {0, 0}, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},
        {"shallow third", {0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
        {"single step", {7, 7}, {8, 9}, {{7, 7}, {7, 8}}},
        {"zero length", {5, 5}, {5, 5}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DrawOne(c.from, c.to), c.expected) << c.name;
}

// The coordinates reach 40 pixels beyond the image on each side, so lines may start, end, cross or
// stay outside it.
TEST(DrawLinePixels, MatchesReferenceInEveryOctantAndAcrossEdges) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int32_t> coordinate(-40, 56);
    const Rect clip{0, 0, 16, 16};
    for (int k = 0; k < 4000; ++k) {
        // Braces fix the order of the draws, x before y.
        const Point from{coordinate(random), coordinate(random)}, to{coordinate(random), coordinate(random)};
        ASSERT_EQ(DrawOne(from, to), ReferenceLine(from, to, clip))
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")";
    }
}

// Clipping must not shift the rounding of a line that enters far from its start. In the first case
// x = 0 is step 1000000 of 2000000, where the minor offset is exactly 1, so the line enters on row
// 6.
TEST(DrawLinePixels, FarEndPointsAndClipRectangles) {
    struct Case {
        Point from, to;
        Rect clip;
    };
    const Case cases[] = {
        {{-1000000, 5}, {1000000, 7}, {0, 0, 16, 16}},
        {{1000000, 7}, {-1000000, 5}, {0, 0, 16, 16}},
        {{5, -1000000}, {9, 1000000}, {0, 0, 16, 16}},
        {{-999983, -1000000}, {1000000, 999971}, {0, 0, 16, 16}},
        {{-300000, 900000}, {700001, -99999}, {0, 0, 16, 16}},
        {{-20, 3}, {40, 12}, {4, 2, 11, 9}},     // a clip inside the image
        {{13, -7}, {2, 30}, {-5, -5, 100, 100}},  // a clip larger than the image
    };
    for (const auto& c : cases) {
        // ReferenceLine knows nothing of the image, so its clip is cut to the image here, while
        // DrawLinePixels gets the raw one.
        const Rect visible = Intersect(c.clip, {0, 0, 16, 16});
        EXPECT_EQ(DrawOne(c.from, c.to, {16, 16}, c.clip), ReferenceLine(c.from, c.to, visible))
            << "(" << c.from.x << "," << c.from.y << ") to (" << c.to.x << "," << c.to.y << ")";
    }
}

TEST(DrawLinePixels, ExtremeCoordinatesAreClampedAndFinish) {
    RasterImage image(16, 16);
    // The span of 2^32 - 1 does not fit in int32_t.
    DrawLinePixels(image, image.Bounds(), {INT32_MIN, 8}, {INT32_MAX, 8}, kInk);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(image.At(x, 8), kInk) << x;
    // Clamped to +-2^26 on each axis, these are the diagonal through the origin.
    RasterImage diagonal(16, 16);
    DrawLinePixels(diagonal, diagonal.Bounds(), {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, kInk);
    Pixels expected;
    for (int32_t i = 0; i < 16; ++i) expected.insert({i, i});
    EXPECT_EQ(Drawn(diagonal), expected);
    // With no pixels to light, the call only has to return.
    RasterImage empty(0, 0);
    DrawLinePixels(empty, empty.Bounds(), {-5, -5}, {5, 5}, kInk);
}

// A polyline lights the pixels of its lines drawn one by one, whatever the
// clip: steep, shallow and far-off points, and a clip that leaves nothing.
TEST(DrawPolylinePixels, LightsWhatItsLinesLightOneByOne) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> near(-8, 40), far(-100000, 100000);
    // The last clip lies wholly outside the 32 by 24 image.
    for (const Rect clip : {Rect{0, 0, 32, 24}, Rect{5, 3, 20, 17}, Rect{40, 40, 50, 50}}) {
        std::vector<Point> points;
        // Every seventh point is far off, so the lines to and from it are mostly outside the clip.
        for (int i = 0; i < 60; ++i) points.push_back(i % 7 == 6 ? Point{far(random), far(random)} : Point{near(random), near(random)});
        auto one = RasterImage::Create(32, 24), all = RasterImage::Create(32, 24);
        Point from{3, 4};
        for (const Point to : points) {
            DrawLinePixels(*one, clip, from, to, kInk);
            // Each line starts where the last one ended, which lights the joint that the earlier
            // line left out.
            from = to;
        }
        DrawPolylinePixels(*all, clip, {3, 4}, points, kInk);
        EXPECT_EQ(Drawn(*all), Drawn(*one)) << clip.left << "," << clip.top;
    }
}

}  // namespace
}  // namespace spectrel2::platform::raster
