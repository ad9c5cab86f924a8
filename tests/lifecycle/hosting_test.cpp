// The native facade hosting the control in place in a headless window.

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "spectrel2/control.hpp"
#include "tone.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 120;
constexpr int32_t kHeight = 90;

TEST(HostingTest, TheWindowShowsWhatTheControlDrawsAtTheAskedSize) {
    Control control;
    control.SetVisType(vtFFTFire);
    EXPECT_TRUE(control.WindowFrame().rgb.empty());
    for (const auto& [width, height] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{1 << 14, 1 << 13}}) {
        EXPECT_FALSE(control.ActivateHeadless(width, height, TickSource::Host)) << width << "x" << height;
        EXPECT_FALSE(control.IsActive());
    }

    ASSERT_TRUE(control.ActivateHeadless(kWidth, kHeight, TickSource::Host));
    EXPECT_TRUE(control.IsActive());
    // Painted once on arrival.
    const Frame first = control.WindowFrame();
    EXPECT_EQ(first.width, kWidth);
    EXPECT_EQ(first.height, kHeight);
    EXPECT_TRUE(first.rgb == control.CaptureFrame(kWidth, kHeight).rgb);

    control.SetFormat(testing::kToneRate, MONO);
    control.Send(testing::ToneBlock(control.WindowArraySize()));
    // The levels start far below the picture: a few ticks bring them up.
    constexpr int kTicksToShow = 5;
    for (int tick = 0; tick < kTicksToShow; ++tick) control.Tick();
    const Frame ticked = control.WindowFrame();
    EXPECT_TRUE(ticked.rgb != first.rgb);
    EXPECT_TRUE(ticked.rgb == control.CaptureFrame(kWidth, kHeight).rgb);
    // No refresh thread: without the host's ticks nothing moves.
    control.DispatchMessagesUntil(Clock::now() + 100ms);
    EXPECT_TRUE(control.WindowFrame().rgb == ticked.rgb);

    control.Deactivate();
    EXPECT_FALSE(control.IsActive());
    EXPECT_TRUE(control.WindowFrame().rgb.empty());
}

// Capture and activation take the same sizes: each side 1..32767 and at most
// 2^26 pixels in all; the frame then has exactly the size asked for.
TEST(HostingTest, CaptureAndActivationAgreeOnTheSizesTheyTake) {
    struct Row {
        int32_t width, height;
        bool taken;
    };
    const Row rows[] = {
        {kMaxCaptureSide, 1, true},      {1, kMaxCaptureSide, true},      {kMaxCaptureSide, 2, true},
        {kMaxCaptureSide + 1, 1, false}, {1, kMaxCaptureSide + 1, false}, {65536, 1024, false},
        {8192, 8193, false},             {0, 1, false},                   {1, -1, false},
    };
    Control control;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height);
        const Frame captured = control.CaptureFrame(row.width, row.height);
        EXPECT_EQ(captured.width, row.taken ? row.width : 0);
        EXPECT_EQ(captured.height, row.taken ? row.height : 0);
        EXPECT_EQ(control.ActivateHeadless(row.width, row.height, TickSource::Host), row.taken);
        EXPECT_EQ(control.IsActive(), row.taken);
        const Frame shown = control.WindowFrame();
        EXPECT_EQ(shown.width, row.taken ? row.width : 0);
        EXPECT_EQ(shown.height, row.taken ? row.height : 0);
        control.Deactivate();
    }
}

TEST(HostingTest, TheRefreshThreadAnimatesWhileTheHostDispatches) {
    Control control;
    ASSERT_TRUE(control.ActivateHeadless(kWidth, kHeight, TickSource::RefreshThread));
    control.SetFormat(testing::kToneRate, MONO);
    control.Send(testing::ToneBlock(control.WindowArraySize()));
    const Frame sent = control.WindowFrame();
    const auto deadline = Clock::now() + 10s;
    while (control.WindowFrame().rgb == sent.rgb && Clock::now() < deadline) {
        control.DispatchMessagesUntil(Clock::now() + 10ms);
    }
    EXPECT_TRUE(control.WindowFrame().rgb != sent.rgb);

    // Moved while active, the control keeps its window and its thread.
    Control moved = std::move(control);
    EXPECT_TRUE(moved.IsActive());
    moved.DispatchMessagesUntil(Clock::now() + 50ms);
    // Destruction deactivates: the thread stops before the window goes.
}

TEST(HostingTest, PointerMessagesArriveThroughTheQueueBetweenTicks) {
    Control control;
    ASSERT_TRUE(control.ActivateHeadless(kWidth, kHeight, TickSource::RefreshThread));
    control.SetFormat(testing::kToneRate, MONO);
    control.Send(testing::ToneBlock(control.WindowArraySize()));
    std::vector<MouseEvent> heard;
    control.ConnectMouseEvents([&](const MouseEvent& event) {
        heard.push_back(event);
        // A sink may stop the control; its refresh thread ends meanwhile.
        if (event.kind == MouseEventKind::Click) control.Deactivate();
    });
    control.DispatchMessagesUntil(Clock::now() + 40ms);
    for (const Control::PointerAction action : {Control::PointerAction::Move, Control::PointerAction::LeftButtonDown,
                                                Control::PointerAction::LeftButtonUp}) {
        EXPECT_TRUE(control.PostPointerMessage(action, 7, 8));
    }
    std::vector<MouseEventKind> kinds;
    for (const MouseEvent& event : heard) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<MouseEventKind>{MouseEventKind::Move, MouseEventKind::Down, MouseEventKind::Up,
                                                  MouseEventKind::Click}));
    EXPECT_FALSE(control.IsActive());
}

}  // namespace
}  // namespace spectrel2
