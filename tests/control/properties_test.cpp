/*
 * Checks the control's properties through their getters and setters: the values a new control
 * starts with, what a setter stores, when the sample buffers are refilled and how a change reaches
 * the screen. The tests share a fixture whose site and sink record what the control tells them.
 * Until Activate is called, a redraw shows up as a view change at the sink; afterwards it is a
 * frame drawn into the window, so the counter to read depends on the control's state. The last
 * tests cover fitting the position rectangle to the extent and getters given a null pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/intake.hpp"
#include "control_fixture.hpp"

namespace spectrel2::testing {
namespace {

// The comparison is exact because a reset writes the fill value itself, with no arithmetic that
// could round it. Empty buffers would pass, so tests that resize also check Size().
bool AllBuffersHold(const BufferSet& buffers, float value) {
    for (auto buffer : {buffers.LeftAnalysis(), buffers.RightAnalysis(), buffers.LeftDisplay(), buffers.RightDisplay()}) {
        if (!std::all_of(buffer.begin(), buffer.end(), [value](float v) { return v == value; })) return false;
    }
    return true;
}

TEST_F(ControlTest, ConstructionSetsEveryDefault) {
    const PropertySet& p = control->Properties();
    EXPECT_EQ(p.BackColor, 0x00000000u);
    EXPECT_EQ(p.BorderColor, 0x00000000u);
    EXPECT_EQ(p.GridColor, 0x00707070u);
    EXPECT_EQ(p.ScaleColor, 0x8000000Fu);
    EXPECT_EQ(p.TextColor, 0x80000012u);
    EXPECT_EQ(p.LineColorLeft, 0x0040FF40u);
    EXPECT_EQ(p.LineColorRight, 0x0040FFFFu);
    EXPECT_EQ(p.WindowArraySize, 1024);
    EXPECT_EQ(p.VisType, vtFFTNormal);
    EXPECT_EQ(p.WindowFFTType, fftWindowNone);
    EXPECT_EQ(p.GridYMin, 0);
    EXPECT_EQ(p.GridYMax, 100);
    EXPECT_EQ(p.BorderStyle, bNone);
    EXPECT_EQ(p.ArrayChannels, STEREO);
    EXPECT_EQ(p.ArrayFrequency, 44100);
    EXPECT_FALSE(control->AnimationPending());
    EXPECT_FALSE(control->BarCacheBuilt());
    EXPECT_FALSE(control->ScaleFontHandle());
    EXPECT_TRUE(control->IsWindowOnly());
    EXPECT_FALSE(control->IsInPlaceActive());
    EXPECT_EQ(control->GetWindow(), nullptr);
    // The extent is in hundredths of a millimetre: 5080 is two inches, or 192 pixels at 96 ppi,
    // the size the fitting tests below expect.
    EXPECT_EQ(control->Extent(), (platform::Size{5080, 5080}));
    EXPECT_EQ(control->Buffers().Size(), 1024);
    EXPECT_TRUE(AllBuffersHold(control->Buffers(), -400.0f));
    for (auto getter : {&Spectrel2::Get<"GridVisible">, &Spectrel2::Get<"ScaleXVisible">, &Spectrel2::Get<"ScaleYVisible">}) {
        // Starts at 0 so that a getter that wrote nothing would fail. The default reads back as 1,
        // not as the -1 that automation hosts commonly use for true.
        VariantBool value = 0;
        EXPECT_EQ(((*control).*getter)(&value), 0);
        EXPECT_EQ(value, 1);
    }
}

TEST_F(ControlTest, WindowArraySizeSettlesOnThePowerOfFourNearestOnALogScale) {
    struct Row {
        int32_t argument;
        int32_t n;
    };
    // The limits lie at the geometric mean of neighbouring sizes: sqrt(64 * 256) = 128, so 127
    // goes down to 64 and 128 itself goes up to 256. The same holds at 512, 2048 and 8192.
    // Arguments beyond either end, negative ones included, are held to 64 and 16384.
    const Row rows[] = {
        {std::numeric_limits<int32_t>::min(), 64}, {-5, 64}, {0, 64}, {64, 64}, {100, 64}, {127, 64},
        {128, 256}, {511, 256}, {512, 1024}, {700, 1024}, {2047, 1024}, {2048, 4096}, {8191, 4096},
        {8192, 16384}, {16384, 16384}, {100000, 16384}, {std::numeric_limits<int32_t>::max(), 16384},
    };
    // The rows run on one control, so its buffers grow from row to row and must follow each new
    // size. The fill stays -400 because VisType remains a spectrum type throughout.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(SettleWindowArraySize(row.argument), row.n);
        EXPECT_EQ(control->Put<"WindowArraySize">(row.argument), 0);
        int32_t n = 0;
        EXPECT_EQ(control->Get<"WindowArraySize">(&n), 0);
        EXPECT_EQ(n, row.n);
        EXPECT_EQ(control->Buffers().Size(), row.n);
        EXPECT_TRUE(AllBuffersHold(control->Buffers(), -400.0f));
    }
}

TEST_F(ControlTest, AssigningTheSameWindowArraySizeStillRefillsAndRedraws) {
    // 2048 samples make 1024 stereo frames, as many as the default WindowArraySize.
    const std::vector<int16_t> block(2048, 1000);
    control->SendArray(block);
    // Without this check the refill below could pass on buffers that the block had never changed.
    ASSERT_FALSE(AllBuffersHold(control->Buffers(), -400.0f));
    const bool pending = control->AnimationPending();
    const int32_t before = Redraws();
    control->Put<"WindowArraySize">(1024);
    EXPECT_TRUE(AllBuffersHold(control->Buffers(), -400.0f));
    EXPECT_EQ(Redraws(), before + 1);
    EXPECT_EQ(control->AnimationPending(), pending);
}

TEST_F(ControlTest, VisTypeResetsBuffersOnlyAcrossOscilloscopeAndSpectrum) {
    struct Row {
        int32_t from;
        int32_t to;
        bool resets;
    };
    // A reset needs 0 on one side and a positive value on the other. An unknown positive type such
    // as 9 therefore counts as a spectrum, while -1 belongs to neither side: going from 0 to -1 or
    // from -1 to 4 leaves the buffers as they were.
    const Row rows[] = {
        {0, 3, true}, {3, 5, false}, {5, 0, true}, {0, -1, false}, {-1, 0, false},
        {-1, 4, false}, {2, 9, false}, {9, 0, true}, {0, 9, true}, {1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        // Setting the type alone may keep the fill of the row before, so the size is assigned
        // after it to bring the buffers to a known state.
        control->Put<"VisType">(row.from);
        control->Put<"WindowArraySize">(1024);  // every buffer at the fill of `from`
        EXPECT_EQ(control->Put<"VisType">(row.to), 0);
        int32_t stored = 0;
        control->Get<"VisType">(&stored);
        EXPECT_EQ(stored, row.to);
        // For 0 -> 3 the buffers must hold the fill of 3; for 0 -> -1 they must still hold the
        // fill of 0.
        EXPECT_TRUE(AllBuffersHold(control->Buffers(), ResetFill(row.resets ? row.to : row.from)));
    }
}

TEST_F(ControlTest, BooleansAreStoredSignExtendedAndReadBackAsTheirLow16Bits) {
    const VariantBool values[] = {-1, 0, 1, 5, -2, std::numeric_limits<int16_t>::min(),
                                  std::numeric_limits<int16_t>::max()};
    // Member pointers let one loop check the three properties, and the field pointer shows the
    // stored 32 bits, which the getter narrows to 16.
    struct Accessors {
        Status (Spectrel2::*put)(VariantBool);
        Status (Spectrel2::*get)(VariantBool*) const;
        int32_t PropertySet::*field;
    };
    const Accessors properties[] = {
        {&Spectrel2::Put<"GridVisible">, &Spectrel2::Get<"GridVisible">, &PropertySet::GridVisible},
        {&Spectrel2::Put<"ScaleXVisible">, &Spectrel2::Get<"ScaleXVisible">, &PropertySet::ScaleXVisible},
        {&Spectrel2::Put<"ScaleYVisible">, &Spectrel2::Get<"ScaleYVisible">, &PropertySet::ScaleYVisible},
    };
    for (const Accessors& property : properties) {
        for (VariantBool value : values) {
            SCOPED_TRACE(value);
            EXPECT_EQ(((*control).*property.put)(value), 0);
            // The sign has to survive the widening: -32768 is stored as -32768, not as 32768.
            EXPECT_EQ(control->Properties().*property.field, int32_t{value});
            VariantBool read = 0;
            EXPECT_EQ(((*control).*property.get)(&read), 0);
            // Values are not reduced to true and false, so a 5 that was put in is read back as 5.
            EXPECT_EQ(read, value);
        }
    }
}

TEST_F(ControlTest, EverySetterButWindowFFTTypeRedrawsEvenWithAnUnchangedValue) {
    struct Row {
        const char* name;
        std::function<Status(Spectrel2&)> set;
        int32_t redraws;
    };
    // The expected count is the number of view changes one row causes. Many rows assign the
    // default again to show that setters do not compare with the old value first.
    const Row rows[] = {
        {"BackColor", [](Spectrel2& c) { return c.Put<"BackColor">(0); }, 1},
        {"BorderColor", [](Spectrel2& c) { return c.Put<"BorderColor">(0); }, 1},
        {"GridColor", [](Spectrel2& c) { return c.Put<"GridColor">(0x00707070); }, 1},
        {"ScaleColor", [](Spectrel2& c) { return c.Put<"ScaleColor">(0x8000000F); }, 1},
        {"TextColor", [](Spectrel2& c) { return c.Put<"TextColor">(0x80000012); }, 1},
        {"LineColorLeft", [](Spectrel2& c) { return c.Put<"LineColorLeft">(0x0040FF40); }, 1},
        {"LineColorRight", [](Spectrel2& c) { return c.Put<"LineColorRight">(0x0040FFFF); }, 1},
        {"VisType", [](Spectrel2& c) { return c.Put<"VisType">(2); }, 1},
        {"GridVisible", [](Spectrel2& c) { return c.Put<"GridVisible">(-1); }, 1},
        {"ScaleXVisible", [](Spectrel2& c) { return c.Put<"ScaleXVisible">(0); }, 1},
        {"ScaleYVisible", [](Spectrel2& c) { return c.Put<"ScaleYVisible">(1); }, 1},
        {"BorderStyle", [](Spectrel2& c) { return c.Put<"BorderStyle">(7); }, 1},
        {"GridYMin", [](Spectrel2& c) { return c.Put<"GridYMin">(0); }, 1},
        {"GridYMax", [](Spectrel2& c) { return c.Put<"GridYMax">(100); }, 1},
        {"WindowArraySize", [](Spectrel2& c) { return c.Put<"WindowArraySize">(1024); }, 1},
        {"SetFormatArray", [](Spectrel2& c) { return c.SetFormatArray(44100, 2); }, 1},
        {"WindowFFTType", [](Spectrel2& c) { return c.Put<"WindowFFTType">(fftWindowHanning); }, 0},
        {"ScaleFont null", [](Spectrel2& c) { return c.Put<"ScaleFont">(nullptr); }, 0},
        {"same colour twice",
         [](Spectrel2& c) {
             // Both assignments count, the first for a new colour and the second for the same one,
             // hence the 2 in this row.
             c.Put<"BackColor">(0x123456);
             return c.Put<"BackColor">(0x123456);
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one control and one sink, so each row is judged by the difference and not
        // by the total.
        const int32_t before = sink.ViewChanges();
        EXPECT_EQ(row.set(*control), 0);
        EXPECT_EQ(sink.ViewChanges() - before, row.redraws);
    }
    // The control was never activated, so redraws went to the sink alone, with no window made and
    // no area of the site invalidated.
    EXPECT_TRUE(site.Windows().empty());
    EXPECT_TRUE(site.Invalidated().empty());
}

TEST_F(ControlTest, WindowFFTTypeStoresAnyValueAndLeavesTheBuffers) {
    // The setter does not check the range, and unlike WindowArraySize and VisType it has no effect
    // on the buffers.
    control->Put<"WindowFFTType">(77);
    int32_t stored = 0;
    control->Get<"WindowFFTType">(&stored);
    EXPECT_EQ(stored, 77);
    EXPECT_TRUE(AllBuffersHold(control->Buffers(), -400.0f));
}

TEST_F(ControlTest, AnActiveControlDrawsInsteadOfNotifying) {
    Activate();
    control->Put<"BackColor">(0x000000FF);
    control->Put<"GridYMax">(50);
    // One frame for each setter: changes are drawn at once and not gathered into a later redraw.
    EXPECT_EQ(FramesDrawn(), 2);
    EXPECT_EQ(sink.ViewChanges(), 0);
    EXPECT_TRUE(site.Invalidated().empty());
    // The plot shows the new background (red in 0x00BBGGRR).
    const auto pixels = Window().Pixels().Pixels();
    // The window's pixels are 0x00RRGGBB, so the host's red 0x000000FF appears as 0x00FF0000. More
    // than half is enough, as scales, grid and curves cover part of the background.
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0x00FF0000u), std::ptrdiff_t(pixels.size() / 2));
}

TEST_F(ControlTest, AfterDeactivationChangesNotifyTheSinkAgain) {
    Activate();
    ASSERT_EQ(control->InPlaceDeactivate(), 0);
    EXPECT_EQ(control->GetWindow(), nullptr);
    EXPECT_EQ(site.Deactivations(), 1);
    control->Put<"BorderStyle">(bRaised);
    EXPECT_EQ(sink.ViewChanges(), 1);
    // With the window gone the setter must not draw; the change is only reported to the sink.
    EXPECT_EQ(FramesDrawn(), 0);
}

TEST_F(ControlTest, FirstRedrawFitsThePositionToTheExtentAndTellsTheSite) {
    // 200 by 100 differs from the 192 by 192 pixels of the default extent, so the first redraw has
    // to move the window.
    Activate({0, 0, 200, 100});
    const Rect fitted{0, 0, 192, 192};
    ASSERT_EQ(control->Redraw(), 0);
    const WindowRecord& window = *site.Windows().back();
    ASSERT_EQ(window.placements.size(), 1u);
    EXPECT_EQ(window.placements[0].position, fitted);
    EXPECT_EQ(window.placements[0].clip, fitted);
    EXPECT_EQ(site.PositionChanges(), std::vector<Rect>{fitted});
    EXPECT_EQ(control->PositionRect(), fitted);
    EXPECT_EQ(FramesDrawn(), 1);
    EXPECT_EQ(Window().Pixels().Dimensions(), (platform::Size{192, 192}));

    // The position now matches the extent, so this redraw draws a second frame without placing the
    // window or telling the site again.
    ASSERT_EQ(control->Redraw(), 0);
    EXPECT_EQ(window.placements.size(), 1u);
    EXPECT_EQ(site.PositionChanges().size(), 1u);
    EXPECT_EQ(FramesDrawn(), 2);
}

TEST_F(ControlTest, FitToExtentGivesTheRectangleTheExtentsPixelSize) {
    struct Row {
        platform::Size extent;
        Rect rect;
        int32_t result;
        Rect fitted;
    };
    // A result of 0 means the rectangle was changed, 1 that it already fitted. Left and top stay:
    // 10 + 192 = 202 and 20 + 192 = 212. A width of 13 is 0.49 pixels and becomes 0, while 14 is
    // 0.53 and becomes 1. A negative extent gives an empty side. In the last row the extent times
    // 96 no longer fits in 32 bits, yet the width must come out exact.
    const Row rows[] = {
        {{5080, 5080}, {10, 20, 10, 20}, 0, {10, 20, 202, 212}},
        {{5080, 5080}, {10, 20, 202, 212}, 1, {10, 20, 202, 212}},
        // 26.46 hundredths of a millimetre make one pixel at 96 ppi; sizes round to nearest.
        {{13, 14}, {0, 0, 5, 5}, 0, {0, 0, 0, 1}},
        {{-2540, 2540}, {0, 0, 5, 5}, 0, {0, 0, 0, 96}},
        {{std::numeric_limits<int32_t>::max(), 2540}, {0, 0, 5, 5}, 0, {0, 0, 81164736, 96}},
    };
    Activate();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extent.width);
        control->SetExtent(row.extent);
        Rect rect = row.rect;
        // Read after SetExtent, so that only notices sent by FitToExtent itself are counted.
        const size_t told = site.PositionChanges().size();
        EXPECT_EQ(control->FitToExtent(rect), row.result);
        EXPECT_EQ(rect, row.fitted);
        EXPECT_EQ(site.PositionChanges().size(), told + (row.result == 0 ? 1 : 0));
    }
}

TEST_F(ControlTest, FitToExtentWhileNotActiveStoresThePositionButTellsNoSite) {
    Rect rect{0, 0, 1, 1};
    // The result is 0 as in an active control, since the rectangle did change; only the notice to
    // the site depends on being active.
    EXPECT_EQ(control->FitToExtent(rect), 0);
    EXPECT_EQ(rect, (Rect{0, 0, 192, 192}));
    EXPECT_EQ(control->PositionRect(), rect);
    EXPECT_TRUE(site.PositionChanges().empty());
}

TEST_F(ControlTest, GettersRefuseAMissingResultLocation) {
    // A colour, a boolean and the font stand for the different kinds of getter; each must return
    // an error instead of writing through the null pointer.
    EXPECT_EQ(control->Get<"BackColor">(nullptr), platform::kPointerError);
    EXPECT_EQ(control->Get<"GridVisible">(nullptr), platform::kPointerError);
    EXPECT_EQ(control->Get<"ScaleFont">(nullptr), platform::kPointerError);
}

}  // namespace
}  // namespace spectrel2::testing
