/*
 * Checks how a frame is divided into plot and scale strips, and which labels the scales then get.
 * Layouts come from ComputeFrameLayout, directly or through PlotOf, and go on to HorizontalLabels
 * or VerticalLabels. Values and Positions flatten the resulting labels into vectors, so a missing,
 * extra or reordered label fails a test as surely as a wrong number. Many expected figures depend
 * on integer division cutting toward zero. The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/frame_layout.hpp"
#include "render/scale_labels.hpp"

namespace spectrel2::render {
namespace {

// Keeps the order in which Items() yields the labels and drops their positions, so that a test can
// pin levels and pixels separately.
std::vector<int64_t> Values(const ScaleLabels& labels) {
    std::vector<int64_t> values;
    for (const ScaleLabel& label : labels.Items()) values.push_back(label.value);
    return values;
}

std::vector<int32_t> Positions(const ScaleLabels& labels) {
    std::vector<int32_t> positions;
    for (const ScaleLabel& label : labels.Items()) positions.push_back(label.position);
    return positions;
}

// A layout whose plot has the given size, with both strips on.
FrameLayout PlotOf(int32_t plotWidth, int32_t plotHeight, PropertySet properties = {}) {
    // The frame is the plot plus one label cell plus 3 pixels in each direction: a 300 by 300 plot
    // needs a 324 by 317 frame. Plot sizes of zero or below pass through unchecked, which the
    // tests without room rely on.
    constexpr platform::Size kCell{21, 14};
    return ComputeFrameLayout(properties, {plotWidth + kCell.width + 3, plotHeight + kCell.height + 3}, kCell);
}

TEST(FrameLayout, PlotRectangleFollowsTheVisibleStrips) {
    struct Case {
        int32_t scaleX, scaleY;
        int32_t xMax, yMax, labelWidth;
    };
    const platform::Size cell{21, 14};
    // The horizontal scale takes its cell height plus 3 from the bottom, the vertical one its cell
    // width plus 3 from the right: 300 - 17 = 283 rows, so yMax is 282, and 400 - 24 = 376
    // columns, so xMax is 375. Both 1 and -1 switch a strip on. The label width drops to 0 only
    // when both are off.
    for (const Case& c : {Case{0, 0, 399, 299, 0}, Case{1, 0, 399, 282, 21}, Case{0, -1, 375, 299, 21},
                          Case{-1, 1, 375, 282, 21}}) {
        PropertySet properties;
        properties.ScaleXVisible = c.scaleX;
        properties.ScaleYVisible = c.scaleY;
        const FrameLayout layout = ComputeFrameLayout(properties, {400, 300}, cell);
        EXPECT_EQ(layout.xMax, c.xMax) << c.scaleX << c.scaleY;
        EXPECT_EQ(layout.yMax, c.yMax) << c.scaleX << c.scaleY;
        EXPECT_EQ(layout.plotWidth, c.xMax + 1);
        EXPECT_EQ(layout.plotHeight, c.yMax + 1);
        EXPECT_EQ(layout.labelWidth, c.labelWidth);
    }
}

TEST(FrameLayout, RangeQuantities) {
    PropertySet properties;
    properties.GridYMin = 20;
    properties.GridYMax = 70;
    properties.ScaleXVisible = properties.ScaleYVisible = 0;
    // With both strips off the cell plays no part and may stay empty. A height of 201 makes the
    // last row 200, the factor in the offset below.
    const FrameLayout layout = ComputeFrameLayout(properties, {300, 201}, {});
    // The visible span of 50 is stretched to 100, hence 100 / 50.
    EXPECT_FLOAT_EQ(layout.rangeScale, 2.0f);
    EXPECT_EQ(layout.rangeOffset, 40);  // 200 * 20 / 100
    // The full grid range of 100 stands for 90 dB: the lower limit 20 gives 20 * 90 / 100 = 18,
    // and the span of 50 gives 45 dB over nine rows, 5 dB each.
    EXPECT_EQ(layout.dbTop, 18);
    EXPECT_FLOAT_EQ(layout.dbPerRow, 5.0f);
    EXPECT_FALSE(layout.EmptyRange());

    properties.GridYMin = -7;
    properties.GridYMax = -7;
    const FrameLayout empty = ComputeFrameLayout(properties, {300, 201}, {});
    EXPECT_TRUE(empty.EmptyRange());
    EXPECT_EQ(empty.rangeOffset, -14);  // toward zero
    // -7 * 90 / 100 is -6.3, cut to -6 and not floored to -7.
    EXPECT_EQ(empty.dbTop, -6);
}

TEST(FrameLayout, ExtremePropertiesStayDefined) {
    PropertySet properties;
    properties.GridYMin = std::numeric_limits<int32_t>::min();
    properties.GridYMax = std::numeric_limits<int32_t>::max();
    properties.ArrayFrequency = std::numeric_limits<int32_t>::min();
    properties.WindowArraySize = std::numeric_limits<int32_t>::max();
    // The strip needs 30 + 3 rows of a frame only 5 high, so the plot height is -28 and yMax is
    // -29, the factor in the offset below.
    const FrameLayout layout = ComputeFrameLayout(properties, {std::numeric_limits<int32_t>::max(), 5}, {30, 30});
    EXPECT_GT(layout.rangeScale, 0.0f);
    EXPECT_EQ(layout.rangeOffset, 622770257);  // -29 * -2^31 / 100, beyond 32 bits before the division
    EXPECT_EQ(layout.dbTop, -1932735283);
    // -2147483648 / 1000 * 500, with the quotient cut to -2147483 first.
    EXPECT_EQ(layout.topFrequency, -1073741500);
    EXPECT_EQ(layout.octaveCount, 30);
    EXPECT_LT(layout.plotHeight, 0);
    // A negative plot height must yield no labels before the extreme grid limits can enter any
    // label arithmetic.
    EXPECT_TRUE(VerticalLabels(layout, DecibelRows::Spectrum, properties.GridYMin, 12).Empty());
}

TEST(FrameLayout, TopFrequencyDividesFirst) {
    // The rate is cut to whole thousands and then multiplied by 500: 11025 becomes 11 * 500 =
    // 5500, where halving would give 5512. Rates below 1000 therefore give 0.
    const std::pair<int32_t, int32_t> cases[] = {{44100, 22000}, {48000, 24000}, {22050, 11000}, {96000, 48000},
                                                  {88200, 44000}, {11025, 5500},  {6000, 3000},   {999, 0},
                                                  {-44100, -22000}};
    for (const auto& [frequency, top] : cases) EXPECT_EQ(TopFrequency(frequency), top) << frequency;
}

TEST(FrameLayout, OctaveCountForEveryWindowSize) {
    // For a power of two the count is one less than its exponent: 1024 is 2^10 and gives 9. Sizes
    // too small for an octave, zero and negative ones give 0 instead of a negative count.
    const std::pair<int32_t, int32_t> cases[] = {{64, 5}, {256, 7}, {1024, 9}, {4096, 11}, {16384, 13},
                                                  {0, 0},  {-5, 0},  {3, 0}};
    for (const auto& [n, octaves] : cases) EXPECT_EQ(OctaveCount(n), octaves) << n;
}

TEST(ScaleLabels, HorizontalWorkedExamples) {
    const FrameLayout layout = PlotOf(1100, 200);
    // The axis has eleven divisions, so 22000 Hz makes 2000 Hz each and 1100 columns make 100
    // each. The two ends get no label.
    EXPECT_EQ(Values(HorizontalLabels(layout, Picture::LinearSpectrum, 1024, 25)),
              (std::vector<int64_t>{2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000}));
    EXPECT_EQ(Positions(HorizontalLabels(layout, Picture::FireBars, 1024, 25)),
              (std::vector<int32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    // The oscilloscope counts samples: the window of 1024 over eleven divisions puts the first
    // label at 93.
    EXPECT_EQ(Values(HorizontalLabels(layout, Picture::Oscilloscope, 1024, 25)),
              (std::vector<int64_t>{93, 186, 279, 372, 465, 558, 651, 744, 837, 930}));

    const FrameLayout log = PlotOf(1003, 200);  // s = 100.3
    // Nine octaves make ten divisions, and each one to the left halves the top frequency again:
    // label 9 is 22000 / 2 = 11000, label 1 is 22000 / 512 = 42. Positions are v * 100.3 cut to a
    // pixel, so label 4 lies at 401.
    EXPECT_EQ(Values(HorizontalLabels(log, Picture::LogSpectrum, 1024, 21)),
              (std::vector<int64_t>{42, 85, 171, 343, 687, 1375, 2750, 5500, 11000}));
    EXPECT_EQ(Positions(HorizontalLabels(log, Picture::LogSpectrum, 1024, 21)),
              (std::vector<int32_t>{100, 200, 300, 401, 501, 601, 702, 802, 902}));
}

TEST(ScaleLabels, NarrowPlotWidensTheStep) {
    const FrameLayout layout = PlotOf(200, 200);
    // Labels 25 wide do not fit into divisions of 18 columns, so every second one is labelled.
    EXPECT_EQ(Values(HorizontalLabels(layout, Picture::LinearSpectrum, 1024, 25)),
              (std::vector<int64_t>{4000, 8000, 12000, 16000, 20000}));
    // Log axis: step = 9 * 25 / 200 + 1 = 2, so v = 1, 3, 5, 7.
    EXPECT_EQ(Values(HorizontalLabels(layout, Picture::LogSpectrum, 1024, 25)),
              (std::vector<int64_t>{85, 343, 1375, 5500}));
}

TEST(ScaleLabels, NoRoomNoLabels) {
    // The step is found by dividing by the plot width, so 0 has to be caught before that.
    for (int32_t plotWidth : {0, -1, -25}) {
        const FrameLayout layout = PlotOf(plotWidth, 200);
        for (Picture picture : {Picture::Oscilloscope, Picture::LinearSpectrum, Picture::LogSpectrum}) {
            EXPECT_TRUE(HorizontalLabels(layout, picture, 1024, 25).Empty()) << plotWidth;
        }
    }
    // At height 10 the spectrum step is 12 * 9 / 10 + 1 = 11, more than the nine divisions, so a
    // positive height can still be too low for any label.
    for (int32_t plotHeight : {-3, 0, 1, 2, 10}) {
        const FrameLayout layout = PlotOf(300, plotHeight);
        EXPECT_TRUE(VerticalLabels(layout, DecibelRows::Spectrum, 0, 12).Empty()) << plotHeight;
        EXPECT_TRUE(VerticalLabels(layout, DecibelRows::Oscilloscope, 0, 12).Empty()) << plotHeight;
    }
    // A single plot column: the step outgrows the scale.
    EXPECT_TRUE(HorizontalLabels(PlotOf(1, 200), Picture::LinearSpectrum, 1024, 25).Empty());
}

TEST(ScaleLabels, SpectrumDecibelRows) {
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 300), DecibelRows::Spectrum, 0, 12)),
              (std::vector<int64_t>{-10, -20, -30, -40, -50, -60, -70, -80}));
    // Rows t * plotHeight / 9 - labelHeight / 2.
    EXPECT_EQ(Positions(VerticalLabels(PlotOf(300, 300), DecibelRows::Spectrum, 0, 12)),
              (std::vector<int32_t>{26, 59, 93, 126, 159, 193, 226, 259}));

    PropertySet narrowRange;
    narrowRange.GridYMin = 20;
    narrowRange.GridYMax = 70;
    // Row t reads -(18 + 5 * t), from the top level and step that this range gives: the first
    // label is -23.
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 300, narrowRange), DecibelRows::Spectrum, 20, 12)),
              (std::vector<int64_t>{-23, -28, -33, -38, -43, -48, -53, -58}));

    PropertySet upsideDown;
    upsideDown.GridYMin = 100;
    upsideDown.GridYMax = 0;
    // Reversed limits start at 90 dB and make the step -10, so the levels rise down the plot.
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 300, upsideDown), DecibelRows::Spectrum, 100, 12)),
              (std::vector<int64_t>{-80, -70, -60, -50, -40, -30, -20, -10}));
}

TEST(ScaleLabels, OscilloscopeDecibelRows) {
    // The rows mirror around the centre line. The amplitudes 3/4, 1/2 and 1/4 are about -2.5, -6
    // and -12 dB; the centre has amplitude zero, whose logarithm has no finite value, and reads
    // -90.
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 300), DecibelRows::Oscilloscope, 0, 12)),
              (std::vector<int64_t>{-2, -6, -12, -90, -12, -6, -2}));
    // Eight divisions here, not nine: row 3 is 3 * 300 / 8 = 112, less half the label height of
    // 14, so 105.
    EXPECT_EQ(Positions(VerticalLabels(PlotOf(300, 300), DecibelRows::Oscilloscope, 0, 12)),
              (std::vector<int32_t>{30, 68, 105, 143, 180, 218, 255}));
    // An empty range gives every row the top row's level, -0.2 dB.
    PropertySet empty;
    empty.GridYMin = empty.GridYMax = 0;
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 300, empty), DecibelRows::Oscilloscope, 0, 12)),
              (std::vector<int64_t>(7, 0)));
}

TEST(ScaleLabels, StepAndFirstRowOnLowPlots) {
    // step = 12 * 9 / 60 + 1 = 2; room = 58 * 2 / 9 - 14 / 9 = 11; first = 14 / 11 + 2 = 3.
    EXPECT_EQ(Values(VerticalLabels(PlotOf(300, 60), DecibelRows::Spectrum, 0, 12)),
              (std::vector<int64_t>{-30, -50, -70}));
}

TEST(ScaleLabels, RoundLabel) {
    // Fractions are cut off unless they come within about 0.05 of the next integer: -2.70 stays
    // -2, 2.95 becomes 3. As floats, -0.95 is stored slightly nearer to zero and -2.95 slightly
    // farther from it, so they fall on different sides. NaN and infinity need results of their
    // own, because converting them to an integer is undefined in C++.
    const std::pair<float, int32_t> cases[] = {{-2.70f, -2}, {-12.25f, -12}, {-0.95f, 0}, {-2.95f, -3},
                                                {0.5f, 0},    {2.95f, 3},     {-1.0f, -1}, {-90.31f, -90},
                                                {std::numeric_limits<float>::quiet_NaN(), 0},
                                                {-std::numeric_limits<float>::infinity(), -2147483647}};
    for (const auto& [x, label] : cases) EXPECT_EQ(RoundLabel(x), label) << x;
}

TEST(ScaleLabels, ProbeAndUnitTexts) {
    EXPECT_EQ(HorizontalProbeText(Picture::LinearSpectrum, 1024), "22000");
    EXPECT_EQ(HorizontalProbeText(Picture::GlassBars, 1024), "22000");
    EXPECT_EQ(HorizontalProbeText(Picture::LogSpectrum, 1024), "-00");
    // Only the oscilloscope's text depends on the window size; the probes above are fixed texts.
    EXPECT_EQ(HorizontalProbeText(Picture::Oscilloscope, 16384), "16384");
    EXPECT_EQ(HorizontalUnitText(Picture::Oscilloscope), "smpl");
    EXPECT_EQ(HorizontalUnitText(Picture::KryptoniteBars), "Hz");
    // The same value 7 gives the oscilloscope as a picture but the spectrum as decibel rows, so
    // neither mapping can be derived from the other.
    EXPECT_EQ(PictureOf(7), Picture::Oscilloscope);
    EXPECT_EQ(DecibelRowsOf(7), DecibelRows::Spectrum);
    EXPECT_EQ(DecibelRowsOf(vtAnalog), DecibelRows::Oscilloscope);
}

}  // namespace
}  // namespace spectrel2::render
