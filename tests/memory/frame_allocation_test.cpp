// A control that animates keeps what its frames are drawn with: after the
// first frame of a size, blocks, ticks and frames allocate nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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

}  // namespace
}  // namespace spectrel2
