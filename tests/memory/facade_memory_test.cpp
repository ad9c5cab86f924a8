// The native facade when memory runs short, and over a long life.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "spectrel2/control.hpp"
#include "tests/memory/test_heap.hpp"

namespace spectrel2 {
namespace {

using testing::HeapBytesInUse;
using testing::RefuseAllocationsFrom;

// A picture of 4 MiB, with every allocation from 1 MiB refused: the frame's
// image and pixels cannot be had, the control's own small state can.
constexpr int32_t kSide = 1024;
constexpr std::size_t kRefusedFrom = std::size_t{1} << 20;

TEST(FacadeMemoryTest, CallsThatRunOutOfMemoryFailAsTheContractSaysAndLoseNothing) {
    Control control;
    control.SetVisType(vtFFTFire);
    {
        RefuseAllocationsFrom refusal(kRefusedFrom);
        const Frame captured = control.CaptureFrame(kSide, kSide);
        EXPECT_EQ(captured.width, 0);
        EXPECT_TRUE(captured.rgb.empty());
        EXPECT_FALSE(control.ActivateHeadless(kSide, kSide, TickSource::Host));
        EXPECT_FALSE(control.IsActive());
    }
    // Afterwards everything works as before.
    EXPECT_EQ(control.VisType(), vtFFTFire);
    EXPECT_EQ(control.CaptureFrame(kSide, kSide).width, kSide);
    ASSERT_TRUE(control.ActivateHeadless(kSide, kSide, TickSource::Host));
    const Frame painted = control.WindowFrame();
    ASSERT_EQ(painted.width, kSide);
    {
        RefuseAllocationsFrom refusal(kRefusedFrom);
        EXPECT_TRUE(control.WindowFrame().rgb.empty());
        // A redraw that cannot compose its frame leaves the window as it was.
        control.SetBackColor(0x00FF0000);
        control.Tick();
    }
    EXPECT_EQ(control.BackColor(), 0x00FF0000u);
    EXPECT_TRUE(control.IsActive());
    EXPECT_TRUE(control.WindowFrame().rgb == painted.rgb);
    control.SetBackColor(0x00FF0000);
    EXPECT_TRUE(control.WindowFrame().rgb == control.CaptureFrame(kSide, kSide).rgb);
}

TEST(FacadeMemoryTest, PointerMessagesWithoutMemoryRaiseNoWrongValues) {
    using Action = Control::PointerAction;
    Control control;
    control.SetVisType(vtFFTLinear);
    std::vector<MouseEvent> heard;
    heard.reserve(4);
    ASSERT_NE(control.ConnectMouseEvents([&heard](const MouseEvent& event) { heard.push_back(event); }), 0u);
    ASSERT_TRUE(control.ActivateHeadless(400, 300, TickSource::Host));
    {
        RefuseAllocationsFrom refusal(1);
        EXPECT_EQ(control.ConnectMouseEvents([](const MouseEvent&) {}), 0u);
        // Without the window's surface the layout cannot be measured: the
        // events that carry values stay away, the double click comes.
        for (const Action action : {Action::Move, Action::LeftButtonUp, Action::LeftButtonDoubleClick}) {
            EXPECT_TRUE(control.PostPointerMessage(action, 5, 5));
        }
    }
    EXPECT_EQ(heard, (std::vector<MouseEvent>{{MouseEventKind::DoubleClick}}));
    EXPECT_TRUE(control.PostPointerMessage(Action::Move, 0, 0));
    EXPECT_EQ(heard.back(), (MouseEvent{MouseEventKind::Move, 0, 0, 0, 0}));
}

TEST(FacadeMemoryTest, ActivationCyclesOfOneControlKeepAFlatHeap) {
    constexpr int kWarmUp = 100;
    constexpr int kCycles = 100000;
    Control control;
    const auto cycle = [&control] {
        ASSERT_TRUE(control.ActivateHeadless(1, 1, TickSource::Host));
        control.Deactivate();
    };
    for (int i = 0; i < kWarmUp; ++i) cycle();
    const int64_t settled = HeapBytesInUse();
    for (int i = 0; i < kCycles; ++i) cycle();
    EXPECT_LE(HeapBytesInUse(), settled);
}

}  // namespace
}  // namespace spectrel2
