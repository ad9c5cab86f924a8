// A control that animates keeps what its frames are drawn with: after the
// first frame of a size, blocks, ticks and frames allocate nothing, whether
// they reach its window, another surface or a capture (which allocates the
// pixels it returns, and nothing else).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/drawing.hpp"
#include "spectrel2/control.hpp"
#include "tests/memory/test_heap.hpp"

namespace spectrel2 {
namespace {

using testing::HeapAllocations;

// A tone that moves from block to block, so every tick has levels to step
// and every frame differs from the one before.
std::vector<int16_t> Block(int32_t frames, int32_t channels, int32_t index) {
    std::vector<int16_t> block(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    const double step = 0.05 + 0.01 * index;
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<int16_t>(12000.0 * std::sin(step * static_cast<double>(i / std::size_t(channels))) +
                                        500.0 * std::sin(0.7 * static_cast<double>(i)));
    }
    return block;
}

TEST(FrameAllocationTest, SteadyTicksAndFramesAllocateNothingAfterTheFirstFrameOfASize) {
    constexpr int kBlocks = 8;
    struct Case {
        const char* name;
        int32_t visType;
        int32_t channels;
        bool scales;
        int32_t width, height;
    };
    const Case cases[] = {
        {"oscilloscope, stereo", vtAnalog, 2, true, 800, 400},
        {"linear spectrum", vtFFTLinear, 2, true, 800, 400},
        {"octave spectrum, mono", vtFFTNormal, 1, true, 640, 300},
        {"fire bars", vtFFTFire, 2, true, 800, 400},
        {"glass bars without scales", vtFFTGlass, 2, false, 300, 200},
        {"kryptonite bars taller than the cache", vtFFTKryptonite, 2, true, 700, 620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control control;
        control.SetFormat(44100, c.channels);
        control.SetVisType(c.visType);
        control.SetBorderStyle(bLowered);
        control.SetScaleXVisible(c.scales);
        control.SetScaleYVisible(c.scales);
        ASSERT_TRUE(control.ActivateHeadless(c.width, c.height, TickSource::Host));
        std::vector<std::vector<int16_t>> blocks;
        for (int i = 0; i < kBlocks; ++i) blocks.push_back(Block(control.WindowArraySize(), c.channels, i));
        // The first frames of the size: whatever is kept is made here.
        for (int i = 0; i < 2; ++i) {
            control.Send(blocks[std::size_t(i)]);
            control.Tick();
        }
        const int64_t before = HeapAllocations();
        for (int i = 0; i < kBlocks; ++i) {
            control.Send(blocks[std::size_t(i)]);
            control.Tick();
            control.Tick();
        }
        EXPECT_EQ(HeapAllocations() - before, 0);
        control.Deactivate();
    }
}

// The pictures that draw differently: curves, bars through the bar cache,
// scale labels in the scale font, with and without a border.
struct Look {
    const char* name;
    int32_t visType;
    int32_t channels;
    bool scales;
    int32_t borderStyle;
};
constexpr Look kLooks[] = {
    {"oscilloscope, stereo", vtAnalog, 2, true, bLowered},
    {"octave spectrum, mono", vtFFTNormal, 1, true, bSingle},
    {"fire bars", vtFFTFire, 2, true, bRaised},
    {"glass bars without scales", vtFFTGlass, 2, false, bNone},
};

TEST(FrameAllocationTest, CapturesOfASizeAllocateOnlyThePixelsTheyReturn) {
    constexpr int kBlocks = 6;
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        Control control;
        control.SetFormat(44100, look.channels);
        control.SetVisType(look.visType);
        control.SetBorderStyle(look.borderStyle);
        control.SetScaleXVisible(look.scales);
        control.SetScaleYVisible(look.scales);
        ASSERT_TRUE(control.ActivateHeadless(320, 200, TickSource::Host));
        std::vector<std::vector<int16_t>> blocks;
        for (int i = 0; i < kBlocks; ++i) blocks.push_back(Block(control.WindowArraySize(), look.channels, i));
        // Captures of two sizes in turn, neither the window's: the first of
        // a size makes what is kept for it.
        int block = 0;
        for (const platform::Size size : {platform::Size{400, 240}, platform::Size{161, 97}}) {
            SCOPED_TRACE(size.width);
            ASSERT_FALSE(control.CaptureFrame(size.width, size.height).rgb.empty());
            for (int i = 0; i < kBlocks; ++i, ++block) {
                control.Send(blocks[std::size_t(block % kBlocks)]);
                control.Tick();
                const int64_t before = HeapAllocations();
                const Frame frame = control.CaptureFrame(size.width, size.height);
                EXPECT_EQ(HeapAllocations() - before, 1) << "capture " << i;
                EXPECT_EQ(frame.rgb.size(), std::size_t(size.width) * std::size_t(size.height) * 3);
            }
        }
        control.Deactivate();
    }
}

TEST(FrameAllocationTest, SteadyFramesOntoAMemorySurfaceAllocateNothingAfterTheFirstOfASize) {
    constexpr int kBlocks = 6;
    constexpr int32_t kWidth = 360;
    constexpr int32_t kHeight = 220;
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        auto control = platform::MakeRef<Spectrel2>();
        ASSERT_EQ(control->SetFormatArray(44100, look.channels), platform::kOk);
        ASSERT_EQ(control->Put<"VisType">(look.visType), platform::kOk);
        ASSERT_EQ(control->Put<"BorderStyle">(look.borderStyle), platform::kOk);
        ASSERT_EQ(control->Put<"ScaleXVisible">(VariantBool(look.scales ? -1 : 0)), platform::kOk);
        ASSERT_EQ(control->Put<"ScaleYVisible">(VariantBool(look.scales ? -1 : 0)), platform::kOk);
        // A target larger than the frame, which is composed away from its
        // origin: off-screen first, then copied.
        auto target = platform::CreateMemorySurface();
        ASSERT_NE(target, nullptr);
        auto image = target->CreateCompatibleImage(kWidth + 20, kHeight + 10);
        ASSERT_NE(image, nullptr);
        target->SelectImage(image);
        const platform::Rect bounds{7, 4, 7 + kWidth, 4 + kHeight};
        std::vector<std::vector<int16_t>> blocks;
        int32_t windowArraySize = 0;
        ASSERT_EQ(control->Get<"WindowArraySize">(&windowArraySize), platform::kOk);
        for (int i = 0; i < kBlocks; ++i) blocks.push_back(Block(windowArraySize, look.channels, i));
        // The first blocks and frames: whatever is kept is made here.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(control->SendArray(blocks[std::size_t(i)]), platform::kOk);
            ASSERT_EQ(control->_OnTimer(), platform::kOk);
            ASSERT_EQ(control->OnDraw(*target, bounds), platform::kOk);
        }

        const int64_t before = HeapAllocations();
        for (int i = 0; i < kBlocks; ++i) {
            ASSERT_EQ(control->SendArray(blocks[std::size_t(i)]), platform::kOk);
            ASSERT_EQ(control->_OnTimer(), platform::kOk);
            ASSERT_EQ(control->OnDraw(*target, bounds), platform::kOk);
        }
        EXPECT_EQ(HeapAllocations() - before, 0);
    }
}

}  // namespace
}  // namespace spectrel2
