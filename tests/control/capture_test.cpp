/*
 * Checks the pictures the control draws without a window: their size, their colours, and that an
 * earlier capture leaves no trace in a later one. Samples go in through Send, Tick moves the
 * animation on, and CaptureFrame returns three bytes per pixel. The bar cache test works on
 * Spectrel2 itself; the others go through Control.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "control/spectrel2.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::testing {
namespace {

// The channels are interleaved and carry the same value. The peak of 20000 fits in 16 bits, and at
// 0.3 radians a frame one period takes about 21 frames.
std::vector<int16_t> Tone(int32_t frames, int32_t channels) {
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (int32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(20000.0 * std::sin(i * 0.3)));
        for (int32_t c = 0; c < channels; ++c) samples[size_t(i) * channels + c] = v;
    }
    return samples;
}

TEST(CaptureTest, FramesHaveTheRequestedSize) {
    struct Row {
        int32_t width;
        int32_t height;
        int32_t expectedWidth;
        int32_t expectedHeight;
    };
    // A side of zero or less gives an empty frame of 0 by 0, whichever side it is. So does 100000
    // by 100000, which would need 30,000,000,000 bytes.
    const Row rows[] = {
        {320, 200, 320, 200}, {1, 1, 1, 1}, {0, 10, 0, 0}, {10, -1, 0, 0}, {100000, 100000, 0, 0},
    };
    Control control;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        const Frame frame = control.CaptureFrame(row.width, row.height);
        EXPECT_EQ(frame.width, row.expectedWidth);
        EXPECT_EQ(frame.height, row.expectedHeight);
        EXPECT_EQ(frame.rgb.size(), size_t(row.expectedWidth) * size_t(row.expectedHeight) * 3);
    }
}

TEST(CaptureTest, FramesShowTheBackgroundAndEveryType) {
    Control control;
    // The grid and both scales stay off for the whole test, so a later difference from the plain
    // frame has to come from the visualisation.
    control.SetGridVisible(false);
    control.SetScaleXVisible(false);
    control.SetScaleYVisible(false);
    control.SetBackColor(0x00302010);  // red 0x10, green 0x20, blue 0x30
    const Frame plain = control.CaptureFrame(64, 48);
    ASSERT_EQ(plain.rgb.size(), 64u * 48u * 3u);
    EXPECT_EQ(plain.rgb[0], 0x10);
    EXPECT_EQ(plain.rgb[1], 0x20);
    EXPECT_EQ(plain.rgb[2], 0x30);

    control.Send(Tone(1024, 2));
    for (int i = 0; i < 5; ++i) control.Tick();
    // Counts through the types as numbers, and so reaches each one only while their constants are
    // consecutive.
    for (int32_t type = vtAnalog; type <= vtFFTKryptonite; ++type) {
        SCOPED_TRACE(type);
        control.SetVisType(type);
        control.Send(Tone(1024, 2));
        for (int i = 0; i < 5; ++i) control.Tick();
        const Frame frame = control.CaptureFrame(64, 48);
        // Something besides the background is drawn.
        EXPECT_NE(frame.rgb, plain.rgb);
    }
}

// Captures of a size share what they are drawn in: each one is still the
// picture a new control draws, whatever the frame before it left behind.
TEST(CaptureTest, ACaptureAfterOthersOfItsSizeIsTheOneANewControlDraws) {
    struct Look {
        int32_t borderStyle;
        bool scales;
        uint32_t textColour;
    };
    // Neighbouring looks differ in border, scales and text colour alike, so anything left over
    // from the capture before would show.
    const Look looks[] = {
        {bLowered, true, 0x000000FF}, {bNone, false, 0x0000FF00}, {bSingle, true, 0x00FF0000}, {bRaised, false, 0}};
    const auto apply = [](Control& control, const Look& look) {
        control.SetBorderStyle(look.borderStyle);
        control.SetScaleXVisible(look.scales);
        control.SetScaleYVisible(look.scales);
        control.SetTextColor(look.textColour);
    };
    for (const int32_t type : {vtAnalog, vtFFTNormal, vtFFTGlass}) {
        SCOPED_TRACE(type);
        Control reused;
        reused.SetVisType(type);
        reused.Send(Tone(1024, 2));
        for (const Look& look : looks) {
            SCOPED_TRACE(look.borderStyle);
            apply(reused, look);
            Control fresh;
            fresh.SetVisType(type);
            // The new control gets the same block and, like the reused one, no ticks, so their
            // levels agree and only leftovers of drawing could tell the pictures apart.
            fresh.Send(Tone(1024, 2));
            apply(fresh, look);
            EXPECT_EQ(reused.CaptureFrame(150, 90).rgb, fresh.CaptureFrame(150, 90).rgb);
        }
    }
}

TEST(CaptureTest, TheBarCacheIsBuiltOnceByTheFirstCapture) {
    const auto control = platform::MakeRef<Spectrel2>();
    EXPECT_FALSE(control->BarCacheBuilt());
    // The picture itself is dropped; the capture is made only to trigger the building of the
    // cache.
    control->CaptureFrame(8, 8);
    EXPECT_TRUE(control->BarCacheBuilt());
    control->CaptureFrame(8, 8);
    EXPECT_TRUE(control->BarCacheBuilt());
}

TEST(NativeControlTest, PropertiesRoundTripThroughTheFacade) {
    Control control;
    control.SetWindowArraySize(700);
    // 700 is not a power of two and reads back as 1024, the next one up.
    EXPECT_EQ(control.WindowArraySize(), 1024);
    control.SetGridVisible(false);
    EXPECT_FALSE(control.GridVisible());
    control.SetScaleXVisible(true);
    EXPECT_TRUE(control.ScaleXVisible());
    control.SetFormat(48000, MONO);
    EXPECT_EQ(control.ArrayFrequency(), 48000);
    EXPECT_EQ(control.ArrayChannels(), MONO);
    // Read before any font is set, so this is the default size.
    EXPECT_EQ(control.ScaleFont().size, 67500);
    control.SetScaleFont({"Small Fonts", 90000, 700});
    EXPECT_EQ(control.ScaleFont().weight, 700);
    // One channel, to match the MONO format set above.
    control.Send(Tone(1024, 1));
    EXPECT_TRUE(control.AnimationPending());
    // The pending animation must move along with the control; the moved-from object is not used
    // again.
    Control moved = std::move(control);
    EXPECT_TRUE(moved.AnimationPending());
}

}  // namespace
}  // namespace spectrel2::testing
