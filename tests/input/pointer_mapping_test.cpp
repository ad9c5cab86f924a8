/*
 * Tables of worked values check MapPointer, which turns a pointer pixel into a horizontal value (a
 * frequency, or a sample position for the oscilloscope) and a level in decibels. Each row holds a
 * Setting, a control size, a point and the expected pair; ExpectMapped builds a PropertySet from
 * the Setting and compares the result. Expected values are truncated toward zero, not rounded. The
 * later tests cover hidden strips, axes of zero or negative length, and results too large for 32
 * bits.
 */
#include "input/pointer_mapping.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace spectrel2::input {
namespace {

// "-00" as the worked control measures it: with both strips on, a 400 × 300
// control has W = 400 - 20 - 4 = 376 and H = 300 - 16 - 4 = 280.
constexpr platform::Size kWorkedCell{20, 16};
constexpr platform::Size kWorkedControl{400, 300};

// The defaults describe a linear spectrum at 44100 Hz over the full range with both strips on, so
// a case names just what it changes. -1 is the automation form of true.
struct Setting {
    int32_t visType = vtFFTLinear;
    int32_t gridYMin = 0;
    int32_t gridYMax = 100;
    int32_t arrayFrequency = 44100;
    int32_t windowArraySize = 1024;
    int32_t scaleX = -1;
    int32_t scaleY = -1;
};

PropertySet PropertiesOf(const Setting& s) {
    PropertySet properties;
    properties.VisType = s.visType;
    properties.GridYMin = s.gridYMin;
    properties.GridYMax = s.gridYMax;
    properties.ArrayFrequency = s.arrayFrequency;
    properties.WindowArraySize = s.windowArraySize;
    properties.ScaleXVisible = s.scaleX;
    properties.ScaleYVisible = s.scaleY;
    return properties;
}

struct MapCase {
    const char* what;
    Setting setting;
    platform::Size control;
    // May lie outside the plot or the window, even at negative coordinates; the mapping then
    // extends the axis instead of clamping to its edge.
    platform::Point at;
    SignalValue expected;
};

// All cases in a call share one label cell. The text and point streamed below identify the failing
// row, since the assertion's own location is the same for each.
void ExpectMapped(const std::vector<MapCase>& cases, platform::Size cell) {
    for (const MapCase& c : cases) {
        EXPECT_EQ(MapPointer(PropertiesOf(c.setting), c.control, cell, c.at), c.expected)
            << c.what << " at " << c.at.x << "," << c.at.y;
    }
}

// Results that do not fit are expected to stop at these two limits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The right edge stands for half the sampling rate, rounded down to a multiple of 500: 44100 / 2 =
// 22050 gives 22000. Linear, x = 188 of 376 gives 11000. Octaves start at 22000 / 1024 = 21.48 and
// double ten times across the width, so the middle is 21.48 * 32 = 687.5, cut to 687.
TEST(MapPointer, WorkedValuesOfTheFourHundredByThreeHundredControl) {
    const Setting linear{.visType = vtFFTLinear};
    const Setting octaves{.visType = vtFFTNormal};
    // The oscilloscope's level comes from the distance to the middle row: at y = 70 of 280 the
    // amplitude is 1 - 2 * 70 / 280 = 0.5, and 20 log10(0.5) = -6.02 gives -6. Zero amplitude has
    // no logarithm and is expected to give 0.
    const Setting scope{.visType = vtAnalog};
    ExpectMapped(
        {
            {"linear, the middle", linear, kWorkedControl, {188, 140}, {11000, -45}},
            {"octaves, the middle", octaves, kWorkedControl, {188, 140}, {687, -45}},
            {"octaves, the top left: topFrequency / N", octaves, kWorkedControl, {0, 0}, {21, 0}},
            {"octaves, column W and row H", octaves, kWorkedControl, {376, 280}, {22000, -90}},
            {"octaves, a quarter", octaves, kWorkedControl, {94, 70}, {121, -22}},
            {"linear, over both strips", linear, kWorkedControl, {390, 290}, {22819, -93}},
            {"oscilloscope, half way up", scope, kWorkedControl, {188, 70}, {512, -6}},
            {"oscilloscope, 20 log10(0.9) truncates to 0", scope, kWorkedControl, {188, 14}, {512, 0}},
            {"oscilloscope, zero amplitude", scope, kWorkedControl, {188, 140}, {512, 0}},
            {"range 20 to 70, top row", {.gridYMin = 20, .gridYMax = 70}, kWorkedControl, {0, 0}, {0, -18}},
            {"range 20 to 70, row 140", {.gridYMin = 20, .gridYMax = 70}, kWorkedControl, {0, 140}, {0, -40}},
            {"oscilloscope range 25 to 75, top row", {.visType = vtAnalog, .gridYMin = 25, .gridYMax = 75},
             kWorkedControl, {0, 0}, {0, -6}},
        },
        kWorkedCell);
}

// The strips act crosswise: ScaleYVisible takes the label width from W, and ScaleXVisible takes
// the label height from H. Without strips, 400 pixels hold ten octaves, so 40 pixels to the right
// turn 21.48 into 42.97, cut to 42. A point left of and above the window goes on along the same
// lines: -47 * 22000 / 376 = -2750, and -28 of 280 rows gives +9.
TEST(MapPointer, EdgeCases) {
    const Setting plain{.scaleX = 0, .scaleY = 0};
    ExpectMapped(
        {
            {"no strips: W is the whole width", plain, {200, 200}, {100, 0}, {11000, 0}},
            {"no strips, oscilloscope", {.visType = vtAnalog, .scaleX = 0, .scaleY = 0}, {200, 200}, {100, 0},
             {512, 0}},
            {"no strips: H is the whole height", plain, {200, 200}, {200, 200}, {22000, -90}},
            {"22050 Hz: the right edge is 11000", {.arrayFrequency = 22050}, kWorkedControl, {376, 0}, {11000, 0}},
            {"11025 Hz: the right edge is 5500", {.arrayFrequency = 11025}, kWorkedControl, {376, 0}, {5500, 0}},
            {"octaves, no strips: the left edge", {.visType = vtFFTNormal, .scaleX = 0, .scaleY = 0}, {400, 300},
             {0, 0}, {21, 0}},
            {"octaves: one octave to the right doubles", {.visType = vtFFTNormal, .scaleX = 0, .scaleY = 0},
             {400, 300}, {40, 0}, {42, 0}},
            {"over the vertical strip beyond N", {.visType = vtAnalog}, kWorkedControl, {399, 140}, {1086, 0}},
            {"over the horizontal strip below -90", {}, kWorkedControl, {0, 299}, {0, -96}},
            {"VisType 7 maps as the oscilloscope", {.visType = 7}, kWorkedControl, {188, 70}, {512, -6}},
            {"VisType -1 too", {.visType = -1}, kWorkedControl, {94, 0}, {256, 0}},
            {"bars map as the linear spectrum", {.visType = vtFFTKryptonite}, kWorkedControl, {188, 140},
             {11000, -45}},
            {"oscilloscope, the middle row", {.visType = vtAnalog}, kWorkedControl, {0, 140}, {0, 0}},
            {"oscilloscope, the bottom row is full scale", {.visType = vtAnalog}, kWorkedControl, {0, 280}, {0, 0}},
            {"GridYMin -15: dbTop -13, top row +13", {.gridYMin = -15}, kWorkedControl, {0, 0}, {0, 13}},
            {"GridYMax below GridYMin counts upward", {.gridYMin = 100, .gridYMax = 0}, kWorkedControl, {0, 280},
             {0, 0}},
            {"pointer left of and above the window", {}, kWorkedControl, {-47, -28}, {-2750, 9}},
            {"only the vertical strip: H is the whole height", {.scaleX = 0}, kWorkedControl, {376, 300},
             {22000, -90}},
            {"only the horizontal strip: W is the whole width", {.scaleY = 0}, kWorkedControl, {400, 280},
             {22000, -90}},
            // 0.9f lies below 0.9: -80.9999998 truncates to -80, where 0.9 in
            // double precision would give -81.
            {"the span is single precision", {.gridYMax = 90}, kWorkedControl, {0, 280}, {0, -80}},
            {"so is the offset", {.visType = vtAnalog, .gridYMax = 60}, kWorkedControl, {0, 210}, {0, -20}},
        },
        kWorkedCell);
}

// Without a scale strip the label cell does not count, whatever it measures.
TEST(MapPointer, TheLabelCellOnlyCountsWithAStripOn) {
    const PropertySet plain = PropertiesOf({.scaleX = 0, .scaleY = 0});
    EXPECT_EQ(MapPointer(plain, {200, 200}, {60, 60}, {100, 100}), MapPointer(plain, {200, 200}, {}, {100, 100}));
    const PropertySet both = PropertiesOf({});
    // With both strips on, W = H = 200 - 60 - 4 = 136, so this point is the far corner of the plot
    // and gives the full frequency and -90.
    EXPECT_EQ(MapPointer(both, {200, 200}, {60, 60}, {136, 136}), (SignalValue{22000, -90}));
}

TEST(MapPointer, DegenerateAxesGiveZero) {
    // Exactly labelWidth + 4 by labelHeight + 4 pixels: W = H = 0.
    const platform::Size flat{24, 20};
    std::vector<MapCase> cases;
    // The octave type matters here: its left edge would normally give 21, yet an axis of zero
    // length must give 0.
    for (const int32_t visType : {vtAnalog, vtFFTLinear, vtFFTNormal, vtFFTFire}) {
        // The origin, a point past it and one before it: the sign of the coordinate must not
        // matter when there is no length to divide by.
        for (const platform::Point at : {platform::Point{0, 0}, platform::Point{5, 3}, platform::Point{-5, -3}}) {
            cases.push_back({"W = H = 0", {.visType = visType}, flat, at, {0, 0}});
        }
    }
    cases.push_back({"an empty control", {.scaleX = 0, .scaleY = 0}, {0, 0}, {3, 3}, {0, 0}});
    // A negative W still divides: the axis runs backwards.
    cases.push_back({"narrower than the strip", {}, {22, 300}, {1, 0}, {-11000, 0}});
    // The last case has W = 22 - 20 - 4 = -2, so x = 1 gives 1 * 22000 / -2 = -11000. Only a
    // length of exactly zero is treated apart.
    ExpectMapped(cases, kWorkedCell);
}

// At x = 30000 the linear value is about 8.6e10, well past the 32-bit limit, while x = 376 gives
// the top frequency exactly and must not be clamped. In the last case the two range ends add up to
// more than 32 bits hold; summed without wrapping they give an amplitude near 4.3e7, and 20 log10
// of that is 152.6, cut to 152.
TEST(MapPointer, ResultsBeyondThirtyTwoBitsSaturate) {
    const int32_t hugeRate = kMax;  // topFrequency 1073741500
    ExpectMapped(
        {
            {"linear, right of the plot", {.arrayFrequency = hugeRate}, kWorkedControl, {30000, 0}, {kMax, 0}},
            {"linear, left of the plot", {.arrayFrequency = hugeRate}, kWorkedControl, {-30000, 0}, {kMin, 0}},
            {"linear, still exact within range", {.arrayFrequency = hugeRate}, kWorkedControl, {376, 0},
             {1073741500, 0}},
            {"octaves, far right", {.visType = vtFFTNormal, .arrayFrequency = hugeRate}, kWorkedControl,
             {3000, 0}, {kMax, 0}},
            {"level, far below", {.gridYMax = kMax}, kWorkedControl, {0, 30000}, {0, kMin}},
            {"level, far above", {.gridYMax = kMax}, kWorkedControl, {0, -30000}, {0, kMax}},
            {"range sums beyond 32 bits", {.visType = vtAnalog, .gridYMin = kMax, .gridYMax = kMax},
             kWorkedControl, {0, 0}, {0, 152}},
        },
        kWorkedCell);
}

}  // namespace
}  // namespace spectrel2::input
