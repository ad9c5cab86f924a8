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
        // The window keeps what its frames are drawn on: a redraw at its
        // size needs no memory, and draws.
        control.SetBackColor(0x00FF0000);
        control.Tick();
    }
    EXPECT_EQ(control.BackColor(), 0x00FF0000u);
    EXPECT_TRUE(control.IsActive());
    const Frame red = control.WindowFrame();
    EXPECT_FALSE(red.rgb == painted.rgb);
    EXPECT_TRUE(red.rgb == control.CaptureFrame(kSide, kSide).rgb);
    {
        RefuseAllocationsFrom refusal(kRefusedFrom);
        // A window of a new size cannot have its pixels: a redraw that
        // cannot compose its frame leaves the window as it was.
        control.SetPlacement({0, 0, kSide + 64, kSide});
        control.SetBackColor(0x000000FF);
    }
    EXPECT_TRUE(control.IsActive());
    EXPECT_TRUE(control.WindowFrame().rgb == red.rgb);
}

TEST(FacadeMemoryTest, PointerMessagesWithoutMemoryRaiseNoWrongValues) {
    using Action = Control::PointerAction;
    Control control;
    control.SetVisType(vtFFTLinear);
    std::vector<MouseEvent> heard;
    heard.reserve(4);
    ASSERT_NE(control.ConnectMouseEvents([&heard](const MouseEvent& event) { heard.push_back(event); }), 0u);
    ASSERT_TRUE(control.ActivateHeadless(400, 300, TickSource::Host));
    constexpr Action kActions[] = {Action::Move, Action::LeftButtonUp, Action::LeftButtonDoubleClick};
    for (const Action action : kActions) EXPECT_TRUE(control.PostPointerMessage(action, 5, 5));
    const std::vector<MouseEvent> withMemory = heard;
    ASSERT_EQ(withMemory.size(), 4u);  // move, up, click, double click
    heard.clear();
    {
        RefuseAllocationsFrom refusal(1);
        EXPECT_EQ(control.ConnectMouseEvents([](const MouseEvent&) {}), 0u);
        // The window's surface, which the layout is measured on, comes
        // from storage the window keeps: the events carry the same values.
        for (const Action action : kActions) EXPECT_TRUE(control.PostPointerMessage(action, 5, 5));
    }
    EXPECT_EQ(heard, withMemory);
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
