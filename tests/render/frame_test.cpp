/*
 * Composes whole frames through FrameFixture and compares the pixels read back with a picture
 * worked out by the test, from plain rules or from the layout functions and gradient strips. The
 * usual path is to set properties and buffers, call BuildCache if bars are wanted, call Compose,
 * then check pixels. Frame switches scales and grid off and silences the levels, so a test sees
 * just the part it turns on; DegenerateFrame keeps the default properties and feeds in extreme
 * sizes and ranges. One test also draws directly on a window surface and expects the off-screen
 * picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/raster/pixel_ops.hpp"
#include "platform/raster/raster_surface.hpp"
#include "render/curves.hpp"
#include "resources/gradient_strips.hpp"

namespace spectrel2::render {
namespace {

using platform::Rect;
using testing::FrameFixture;
using testing::kUntouched;
using testing::Pixels;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;       // system colour 16
constexpr uint32_t kHighlight = 0xFFFFFF;    // system colour 20
// Grid and curve colours are the ones the properties start with, as no test here sets them. These
// constants are written 0xRRGGBB, the way pixels are read back.
constexpr uint32_t kGrid = 0x707070;
constexpr uint32_t kLeftLine = 0x40FF40;
constexpr uint32_t kRightLine = 0xFFFF40;

// Host colours are 0x00BBGGRR.
constexpr HostColour Host(uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

class Frame : public FrameFixture {
protected:
    Frame() {
        // Without scales the plot fills the whole frame, so frame coordinates can be used as plot
        // coordinates.
        properties.ScaleXVisible = properties.ScaleYVisible = 0;
        properties.GridVisible = 0;
        SetLevels(-200.0f, -200.0f);  // silence: the curves fall below the image
    }
};

// A frame of background colour with the border's pixels painted as the
// border rules describe them, built without the renderer's code.
std::vector<uint32_t> ExpectedBorder(int32_t w, int32_t h, int32_t style, uint32_t background, uint32_t single) {
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h), background);
    // There is no range check here; the loops below must keep x and y inside the frame.
    auto set = [&](int32_t x, int32_t y, uint32_t c) { p[static_cast<std::size_t>(y * w + x)] = c; };
    if (style == bSingle) {
        for (int32_t x = 0; x < w; ++x) set(x, 0, single), set(x, h - 1, single);
        for (int32_t y = 0; y < h; ++y) set(0, y, single), set(w - 1, y, single);
    } else if (style == bLowered || style == bRaised) {
        // A lowered border has its highlight on the right and bottom and its shadow on the left
        // and top; a raised one swaps the two.
        const uint32_t first = style == bLowered ? kHighlight : kShadow;
        const uint32_t second = style == bLowered ? kShadow : kHighlight;
        // From 2 x 2 up the four runs do not overlap, and each corner belongs to one of them. On
        // thinner frames the order decides: at 1 x 3 the right column paints rows 0 and 1, then
        // the left column repaints row 1 and adds row 2. At 1 x 1 every run is empty and the
        // background stays.
        for (int32_t y = 0; y <= h - 2; ++y) set(w - 1, y, first);   // right column
        for (int32_t x = 1; x <= w - 1; ++x) set(x, h - 1, first);   // bottom row
        for (int32_t y = 1; y <= h - 1; ++y) set(0, y, second);      // left column
        for (int32_t x = 0; x <= w - 2; ++x) set(x, 0, second);      // top row
    }
    return p;
}

TEST_F(Frame, BorderStylesPaintTheOuterEdge) {
    // Host swaps red and blue, so the property holds 0x302010 while the frame must show 0x102030.
    properties.BackColor = Host(0x102030);
    properties.BorderColor = Host(0xC08040);
    // 4 and -1 match no style, and ExpectedBorder then gives plain background.
    for (int32_t style : {int32_t{bNone}, int32_t{bSingle}, int32_t{bLowered}, int32_t{bRaised}, 4, -1}) {
        properties.BorderStyle = style;
        const Pixels frame = Compose(7, 5);
        EXPECT_EQ(frame.data, ExpectedBorder(7, 5, style, 0x102030, 0xC08040)) << "style " << style;
    }
}

TEST_F(Frame, BordersOnTheSmallestFrames) {
    for (int32_t style : {bSingle, bLowered, bRaised}) {
        properties.BorderStyle = style;
        for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{2, 2}}) {
            const Pixels frame = Compose(w, h);
            // Background and single border are both black by default, so for bSingle this mainly
            // shows that tiny frames get through; the other two styles have visible edges.
            EXPECT_EQ(frame.data, ExpectedBorder(w, h, style, kBlack, kBlack)) << style << " " << w << "x" << h;
        }
    }
}

TEST_F(Frame, GridLinesOfEachPicture) {
    properties.GridVisible = 1;
    // 23 x 19: yMax 18, xMax 22.
    struct Case {
        // Type 9 is expected to give the same lines as vtAnalog.
        int32_t visType;
        std::vector<int32_t> rows, columns;
    };
    // Positions are cut to whole pixels. The vtAnalog rows are eighths of yMax: 18 * 5 / 8 = 11.25
    // gives 11. The vtFFTNormal columns are tenths of xMax: 22 * 4 / 10 = 8.8 gives 8, and the
    // next is exactly 11.
    const Case cases[] = {
        {vtAnalog, {0, 2, 4, 6, 9, 11, 13, 15, 18}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
        {9, {0, 2, 4, 6, 9, 11, 13, 15, 18}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
        {vtFFTLinear, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
        {vtFFTFire, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
        // N = 1024: 9 octaves, 11 lines at tenths of xMax.
        {vtFFTNormal, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {0, 2, 4, 6, 8, 11, 13, 15, 17, 19, 22}},
    };
    for (const Case& c : cases) {
        properties.VisType = c.visType;
        if (c.visType == vtAnalog || c.visType == 9) {
            // These pictures draw the analysis samples, not the display levels that Frame
            // silenced. Left at zero, the curve would cover the grid along the zero line.
            for (float& v : buffers.LeftAnalysis()) v = -32768.0f * 4;  // far below the image
            for (float& v : buffers.RightAnalysis()) v = -32768.0f * 4;
        }
        const Pixels frame = Compose(23, 19);
        for (int32_t y = 0; y < 19; ++y) {
            for (int32_t x = 0; x < 23; ++x) {
                const bool onRow = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
                const bool onColumn = std::find(c.columns.begin(), c.columns.end(), x) != c.columns.end();
                EXPECT_EQ(frame.At(x, y), onRow || onColumn ? kGrid : kBlack)
                    << "VisType " << c.visType << " at " << x << "," << y;
            }
        }
    }
}

// The strip stretched onto `rows` rows, as the bar cache's column rows - 1 holds it.
uint32_t StripRow(resources::GradientStrip strip, int32_t row, int32_t rows) {
    // Uses the back end's own stretch rule to choose the source row, so the expected colours round
    // the same way as the drawn ones.
    const int32_t source = platform::raster::StretchSourceIndex(row, resources::kGradientStripHeight, rows);
    return resources::GradientStripPixels(strip)[static_cast<std::size_t>(source)];
}

TEST_F(Frame, BarCacheColumnsHoldTheSqueezedStrips) {
    BuildCache();
    const std::pair<BarStyle, resources::GradientStrip> styles[] = {
        {BarStyle::Fire, resources::GradientStrip::Fire},
        {BarStyle::Glass, resources::GradientStrip::Glass},
        {BarStyle::Kryptonite, resources::GradientStrip::Kryptonite}};
    for (const auto& [style, strip] : styles) {
        const auto* surface = dynamic_cast<const platform::RasterSurface*>(cache->Columns(style));
        ASSERT_NE(surface, nullptr);
        const platform::RasterImage& image = *surface->Target();
        ASSERT_EQ(image.Dimensions(), (platform::Size{kBarCacheSize, kBarCacheSize}));
        // Column j holds the strip squeezed onto j + 1 rows. Just rows 0 to j are compared, as a
        // column's contents end there.
        for (int32_t j = 0; j < kBarCacheSize; ++j) {
            for (int32_t row = 0; row <= j; ++row) {
                ASSERT_EQ(image.At(j, row), StripRow(strip, row, j + 1)) << "column " << j << " row " << row;
            }
        }
        EXPECT_EQ(image.At(0, 0), resources::GradientStripPixels(strip)[0]);
        // Column 184 has 185 rows, and its last one shows strip pixel 184.
        EXPECT_EQ(image.At(184, 184), resources::GradientStripPixels(strip)[184]);
    }
}

TEST_F(Frame, FullHeightBarCopiesCacheColumnOfItsHeight) {
    BuildCache();
    properties.VisType = vtFFTFire;
    SetLevels(0.0f, 0.0f);  // top 0 in a 200-row plot
    const Pixels frame = Compose(3, 200);
    for (int32_t x = 0; x < 3; ++x) {
        for (int32_t y = 0; y < 200; ++y) {
            // A bar of 200 rows comes from column 200, which holds the strip on 201 rows, so the
            // column's last row is not shown.
            ASSERT_EQ(frame.At(x, y), StripRow(resources::GradientStrip::Fire, y, 201)) << x << "," << y;
        }
    }
}

TEST_F(Frame, BarsStandOnThePlotBottom) {
    BuildCache();
    properties.VisType = vtFFTGlass;
    properties.ArrayChannels = STEREO;
    // In stereo a bar stands at the mean of both channels: (-20 - 60) / 2 = -40.
    SetLevels(-20.0f, -60.0f);  // drawn at -40 dB
    const Pixels frame = Compose(4, 100);
    const FrameLayout layout = ComputeFrameLayout(properties, {4, 100}, {});
    const int32_t top = LevelToY(layout, -40.0f);
    ASSERT_EQ(top, 43);
    // The bar is 100 - 43 = 57 rows high and comes from column 57, where the strip lies on 58
    // rows. Its first strip row is at `top`, not at the top of the plot.
    const int32_t h = 100 - top;
    for (int32_t y = 0; y < 100; ++y) {
        const uint32_t expected = y < top ? kBlack : StripRow(resources::GradientStrip::Glass, y - top, h + 1);
        EXPECT_EQ(frame.At(2, y), expected) << y;
    }

    properties.ArrayChannels = MONO;  // the left channel alone: -20 dB
    const Pixels mono = Compose(4, 100);
    EXPECT_EQ(mono.At(2, LevelToY(layout, -20.0f) - 1), kBlack);
    EXPECT_EQ(mono.At(2, LevelToY(layout, -20.0f)), resources::GradientStripPixels(resources::GradientStrip::Glass)[0]);
}

// Every column's bar stands at the level of the entry BarEntry gives it, on
// plots narrower than the entries, wider, and of widths that divide them unevenly.
TEST_F(Frame, EachColumnShowsItsEntrysLevel) {
    BuildCache();
    properties.VisType = vtFFTKryptonite;
    properties.ArrayChannels = MONO;
    // Must come before LeftDisplay is called, because it allocates the buffers anew and an earlier
    // view could point at old storage.
    UseWindowSize(256);
    auto left = buffers.LeftDisplay();
    // Levels run from 0 down to -90 dB and start over, so reading a neighbouring entry moves the
    // bar's top by a decibel or more.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = -static_cast<float>(i % 91);
    // With 256 points the bars use entries 1 to 127. At width 127 column x shows entry x + 1; at
    // width 300 column 299 shows 299 * 127 / 300 + 1 = 127.
    for (const int32_t width : {1, 7, 100, 127, 128, 300, 509}) {
        const Pixels frame = Compose(width, 120);
        const FrameLayout layout = ComputeFrameLayout(properties, {width, 120}, {});
        ASSERT_EQ(layout.plotWidth, width);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t top = BarTop(layout, left[static_cast<std::size_t>(BarEntry(layout, 256, x))]);
            // A bar that starts on row 0 has no row above it to check.
            if (top > 0) {
                ASSERT_EQ(frame.At(x, top - 1), kBlack) << width << ": " << x;
            }
            // Whatever its height, a bar begins with the first pixel of the strip, which marks
            // where its top is.
            ASSERT_EQ(frame.At(x, top), resources::GradientStripPixels(resources::GradientStrip::Kryptonite)[0])
                << width << ": " << x;
        }
    }
}

TEST_F(Frame, SilenceDrawsNoBarsUpTo499Rows) {
    BuildCache();
    properties.VisType = vtFFTKryptonite;
    // The top of a silent bar is held at 499, one row past the last row of this plot. A 500-row
    // plot would already show one row of it.
    const Pixels frame = Compose(5, 499);
    EXPECT_TRUE(std::all_of(frame.data.begin(), frame.data.end(), [](uint32_t p) { return p == kBlack; }));
}

TEST_F(Frame, TallPlotsShowTheWholeGradient) {
    BuildCache();
    properties.VisType = vtFFTFire;
    const auto strip = resources::GradientStrip::Fire;
    // Silence in 600 rows: top 499, a bar of 101 rows from cache column 101.
    const Pixels quiet = Compose(2, 600);
    EXPECT_EQ(quiet.At(1, 498), kBlack);
    // The bar's row is y - 499, and column 101 holds the strip on 102 rows.
    for (int32_t y = 499; y < 600; ++y) ASSERT_EQ(quiet.At(1, y), StripRow(strip, y - 499, 102)) << y;

    // Full scale in 900 rows: a bar of 900 rows, the strip on 901 rows.
    SetLevels(0.0f, 0.0f);
    const Pixels loud = Compose(2, 900);
    for (int32_t y = 0; y < 900; ++y) ASSERT_EQ(loud.At(0, y), StripRow(strip, y, 901)) << y;
    // Row 899 of 901 already falls on the strip's last pixel, so the gradient is complete at the
    // bottom.
    EXPECT_EQ(loud.At(0, 899), resources::GradientStripPixels(strip)[184]);

    // Lower again, after the cache's tall columns grew for 900 rows.
    const Pixels lower = Compose(2, 700);
    // The strip has to be squeezed onto 701 rows again; reusing what was made for the 900-row bar
    // would give other colours.
    for (int32_t y = 0; y < 700; ++y) ASSERT_EQ(lower.At(1, y), StripRow(strip, y, 701)) << y;
}

TEST_F(Frame, NoCacheNoBars) {
    // BuildCache is not called, so ComposeFrame gets a null cache. Full-scale bars are then left
    // out, while the grid is still drawn: (0, 0) is on a grid line and (1, 1) between lines.
    properties.VisType = vtFFTFire;
    properties.GridVisible = 1;
    SetLevels(0.0f, 0.0f);
    const Pixels frame = Compose(23, 19);
    EXPECT_EQ(frame.At(1, 1), kBlack);
    EXPECT_EQ(frame.At(0, 0), kGrid);
}

TEST_F(Frame, RightChannelOnlyInStereoAndOverTheLeft) {
    properties.VisType = vtAnalog;
    UseWindowSize(64);
    // Both channels on the zero line: row 99 of 200 rows.
    for (int32_t channels : {int32_t{MONO}, int32_t{STEREO}, 3}) {
        properties.ArrayChannels = channels;
        const Pixels frame = Compose(64, 200);
        // Both curves lie on the same row, so seeing the right channel's colour proves it is drawn
        // second. The value 3 counts as neither mode and shows the left channel alone.
        const uint32_t expected = channels == STEREO ? kRightLine : kLeftLine;
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(frame.At(x, 99), expected) << channels << " x " << x;
        EXPECT_EQ(frame.At(10, 98), kBlack);
    }
}

TEST_F(Frame, LinearSpectrumFirstSegmentAndLevels) {
    properties.VisType = vtFFTLinear;
    UseWindowSize(64);
    // The levels are set after UseWindowSize, which allocates and resets the buffers.
    SetLevels(-45.5f, -45.5f);
    properties.ArrayChannels = MONO;
    const Pixels frame = Compose(62, 182);  // plot 62 x 182: -45.5 dB on row 91
    // Starts at x 0, so the line has to reach the left edge of the plot without a gap.
    for (int32_t x = 0; x < 62; ++x) ASSERT_EQ(frame.At(x, 91), kLeftLine) << x;
    EXPECT_EQ(frame.At(5, 90), kBlack);
    EXPECT_EQ(frame.At(5, 92), kBlack);
}

// A window surface that shows its drawing only once released gets the frame
// drawn on it directly: in the window's visible part the pixels of the frame
// composed off-screen and copied, outside it nothing.
TEST_F(Frame, DrawnOnAWindowSurfaceTheFrameIsTheOneComposedOffScreen) {
    constexpr int32_t kWidth = 120, kHeight = 90;
    BuildCache();
    properties.GridVisible = 1;
    properties.BorderStyle = bRaised;
    auto leftSamples = buffers.LeftAnalysis(), rightSamples = buffers.RightAnalysis();
    auto leftLevels = buffers.LeftDisplay(), rightLevels = buffers.RightDisplay();
    // The multipliers give jagged but repeatable curves, different for each channel, with samples
    // from -30000 to 29999 and levels from 0 to -89 dB. The loop runs over the sample count, so
    // the level buffers must be at least as long.
    for (std::size_t i = 0; i < leftSamples.size(); ++i) {
        leftSamples[i] = static_cast<float>((i * 7919) % 60000) - 30000.0f;
        rightSamples[i] = -leftSamples[i] / 2;
        leftLevels[i] = -static_cast<float>((i * 37) % 90);
        rightLevels[i] = -static_cast<float>((i * 53) % 90);
    }
    for (const int32_t visType : {vtAnalog, vtFFTLinear, vtFFTNormal, vtFFTFire, vtFFTGlass, vtFFTKryptonite}) {
        // The first clip shows the whole window, the second just its middle.
        for (const Rect clip : {Rect{0, 0, kWidth, kHeight}, Rect{30, 20, 100, 70}}) {
            SCOPED_TRACE(visType);
            properties.VisType = visType;
            const Pixels expected = Compose(kWidth, kHeight);
            platform::HeadlessWindow window({0, 0, kWidth, kHeight});
            window.SetPosition({0, 0, kWidth, kHeight}, clip);
            {
                // The surface must be released before the window is read, since that is when its
                // drawing appears; the closing brace does it.
                auto surface = window.AcquireSurface();
                // Makes sure the surface is one that defers its drawing; with any other kind the
                // comparison would not test the direct path.
                ASSERT_EQ(surface->DeferredWindowSize(), (platform::Size{kWidth, kHeight}));
                ComposeFrame(*surface, {0, 0, kWidth, kHeight}, {properties, buffers, cache.get()}, scaleFont);
            }
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kWidth; ++x) {
                    const bool visible = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    // Pixels outside the clip keep the window's initial 0, which equals kBlack.
                    ASSERT_EQ(window.Pixels().At(x, y), visible ? expected.At(x, y) : kBlack) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(Frame, BoundsOriginOtherThanZero) {
    properties.GridVisible = 1;
    properties.BorderStyle = bRaised;
    properties.VisType = vtFFTLinear;
    SetLevels(-30.0f, -50.0f);
    const Pixels atOrigin = Compose(40, 30);
    // The bounds are again 40 x 30, placed with a margin on all four sides of the target. A pixel
    // written outside them would replace kUntouched.
    const Pixels moved = ComposeInto({60, 45}, {13, 9, 53, 39});
    for (int32_t y = 0; y < 45; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const bool inside = x >= 13 && x < 53 && y >= 9 && y < 39;
            ASSERT_EQ(moved.At(x, y), inside ? atOrigin.At(x - 13, y - 9) : kUntouched) << x << "," << y;
        }
    }
}

TEST_F(Frame, EmptyRangeGivesAFlatPicture) {
    // Equal limits leave no range to scale by. Every level then lands on the last row, 19, as a
    // flat curve or as a bar one row high.
    properties.GridYMin = properties.GridYMax = 35;
    properties.VisType = vtFFTLinear;
    SetLevels(-10.0f, -80.0f);
    properties.ArrayChannels = MONO;
    const Pixels curve = Compose(30, 20);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(curve.At(x, y), y == 19 ? kLeftLine : kBlack) << x << "," << y;
    }
    BuildCache();
    properties.VisType = vtFFTFire;
    const Pixels bars = Compose(30, 20);
    for (int32_t x = 0; x < 30; ++x) {
        EXPECT_EQ(bars.At(x, 19), resources::GradientStripPixels(resources::GradientStrip::Fire)[0]);
        EXPECT_EQ(bars.At(x, 18), kBlack);
    }
}

class DegenerateFrame : public FrameFixture {
protected:
    // Scales and grid keep their defaults here, unlike in Frame, and the cache is built up front
    // so that bar pictures draw their bars.
    DegenerateFrame() { BuildCache(); }
};

TEST_F(DegenerateFrame, EveryPictureFinishesOnTinyFrames) {
    // The sizes below lie just around the label's own size, where the scales leave the plot little
    // or no room. With a 21 x 14 label they are widths of 23, 24 and 25 and heights of 16 and 17.
    const int32_t labelWidth = platform::CreateMemorySurface()->MeasureText("-00").width;
    const int32_t labelHeight = platform::CreateMemorySurface()->MeasureText("-00").height;
    const std::pair<int32_t, int32_t> sizes[] = {{0, 0},  {1, 1}, {0, 50}, {50, 0}, {labelWidth + 4, 40},
                                                  {labelWidth + 3, 40}, {40, labelHeight + 3},
                                                  {labelWidth + 2, labelHeight + 2}, {3, 3}};
    for (int32_t visType : {0, 1, 2, 3, 4, 5, 6, -1}) {
        properties.VisType = visType;
        for (int32_t border : {bNone, bSingle, bLowered, bRaised}) {
            properties.BorderStyle = border;
            for (const auto& [w, h] : sizes) {
                const Pixels frame = Compose(w, h);
                ASSERT_EQ(frame.data.size(), static_cast<std::size_t>(w * h));
                // The picture itself is not checked, just that the frame painted each of its
                // pixels. With a side of 0 there are none, and composing merely has to finish.
                for (uint32_t p : frame.data) ASSERT_NE(p, kUntouched) << visType << " " << w << "x" << h;
            }
        }
    }
}

TEST_F(DegenerateFrame, OnePlotColumnBesideTheVerticalStrip) {
    const int32_t labelWidth = platform::CreateMemorySurface()->MeasureText("-00").width;
    properties.VisType = vtFFTFire;
    properties.GridVisible = 0;
    SetLevels(0.0f, 0.0f);
    const Pixels frame = Compose(labelWidth + 4, 60);
    // Column 0 is the whole plot: a full bar from the top row.
    EXPECT_EQ(frame.At(0, 0), resources::GradientStripPixels(resources::GradientStrip::Fire)[0]);
    // The vertical scale's strip begins right beside the single plot column.
    EXPECT_EQ(frame.At(1, 0), platform::ToRgb(properties.ScaleColor).Pixel());
}

TEST_F(DegenerateFrame, ExtremeRangesAndSizesStayDefined) {
    // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int. The
    // span between the two extremes is 4294967295, which a 32-bit difference cannot hold.
    const std::pair<int32_t, int32_t> ranges[] = {
        {0, 0}, {100, 0}, {-2147483647 - 1, 2147483647}, {2147483647, -2147483647 - 1}, {2147483647, 2147483647}};
    for (int32_t visType : {0, 1, 2, 3}) {
        properties.VisType = visType;
        for (const auto& [low, high] : ranges) {
            properties.GridYMin = low;
            properties.GridYMax = high;
            // The frequency goes through the same extremes as the upper limit, negative ones
            // included.
            properties.ArrayFrequency = high;
            const Pixels frame = Compose(120, 90);
            for (uint32_t p : frame.data) ASSERT_NE(p, kUntouched) << visType << " " << low << ".." << high;
        }
    }
}

TEST_F(DegenerateFrame, OversizedFramesAreNotComposed) {
    // 20000 x 20000 would need 1.6 GB per frame: left alone, at once.
    const auto start = std::chrono::steady_clock::now();
    // The bounds cover the whole 4 x 4 target, so if the frame were composed its pixels would
    // change.
    const Pixels frame = ComposeInto({4, 4}, {-10, -10, 19990, 19990});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (uint32_t p : frame.data) EXPECT_EQ(p, kUntouched);
    // One row high, this frame has a small area, so it is the length of its side that rules it
    // out.
    const Pixels tooWide = ComposeInto({4, 4}, {0, 0, kMaxFrameSide + 1, 1});
    for (uint32_t p : tooWide.data) EXPECT_EQ(p, kUntouched);
    // Right is less than left, and -2147483648 - 3 lies outside int32_t, so the size cannot be
    // worked out in 32 bits.
    const Pixels reversed = ComposeInto({4, 4}, {3, 3, -2147483647 - 1, -5});
    for (uint32_t p : reversed.data) EXPECT_EQ(p, kUntouched);
}

TEST_F(DegenerateFrame, LongThinFramesAreComposed) {
    properties.VisType = vtFFTFire;
    // DegenerateFrame leaves the scales on, and they would take columns from a frame just two
    // wide.
    properties.ScaleXVisible = properties.ScaleYVisible = 0;
    SetLevels(0.0f, 0.0f);
    // The target shows a small window onto the tall frame: its row 0 is frame row 30000. A
    // full-scale bar of 32000 rows has the strip on 32001, so rows 30000 and 30001 are expected.
    const Pixels tall = ComposeInto({2, 2}, {0, -30000, 2, 2000});  // 2 x 32000: bars of 32000 rows
    EXPECT_EQ(tall.At(0, 0), StripRow(resources::GradientStrip::Fire, 30000, 32001));
    EXPECT_EQ(tall.At(1, 1), StripRow(resources::GradientStrip::Fire, 30001, 32001));
}

}  // namespace
}  // namespace spectrel2::render
