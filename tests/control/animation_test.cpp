#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/animation.hpp"
#include "control_fixture.hpp"

namespace spectrel2::testing {
namespace {

// Ticks until a two-entry channel (only entry 0 moves) settles, at most `limit`.
int32_t TicksToSettle(float start, float target, float* settledAt, int32_t limit = 100) {
    std::vector<float> display{start, start};
    const std::vector<float> targets{target, target};
    for (int32_t tick = 1; tick <= limit; ++tick) {
        if (StepDisplay(display, targets)) {
            *settledAt = display[0];
            return tick;
        }
    }
    return -1;
}

TEST(StepDisplayTest, SettlesWhenTruncationsAgree) {
    struct Row {
        float start;
        float target;
        int32_t ticks;
        float settledAt;
    };
    const Row rows[] = {
        {-400.0f, -20.5f, 10, -20.870605f},
        {-20.5f, -80.5f, 17, -80.04899f},
        {-400.0f, 1000000.0f, 25, 1000000.0f},
        // Truncation, not rounding: each of these is settled after one move.
        {-20.9f, -20.1f, 1, -20.5f},
        {-0.5f, 0.4f, 1, -0.049999997f},
        {-21.0f, -20.9f, 1, -20.9500008f},
        {-200.0f, -200.0f, 1, -200.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        float settledAt = 0;
        EXPECT_EQ(TicksToSettle(row.start, row.target, &settledAt), row.ticks);
        EXPECT_EQ(settledAt, row.settledAt);
    }
}

TEST(StepDisplayTest, MovesOnlyTheLowerHalfAndWaitsForEveryEntry) {
    std::vector<float> display{-400, -400, -400, -400, -400, -400, -400, -400};
    const std::vector<float> target{-400, -399.5f, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(StepDisplay(display, target));
    EXPECT_EQ(display, (std::vector<float>{-400, -399.75f, -200, -200, -400, -400, -400, -400}));
}

// A constant block of 15625 over 64 frames: index 0's target is 1 000 000, the
// levels 1..31 are exact silence (-200).
std::vector<int16_t> ConstantBlock(int32_t channels) { return std::vector<int16_t>(64 * channels, 15625); }

TEST_F(ControlTest, TicksRedrawUntilAndIncludingTheSettlingOne) {
    struct Row {
        int32_t channels;
        int32_t ticks;
    };
    for (const Row& row : {Row{MONO, 25}, Row{STEREO, 25}}) {
        SCOPED_TRACE(row.channels);
        control->Put<"WindowArraySize">(64);
        control->SetFormatArray(44100, row.channels);
        control->Put<"VisType">(vtFFTLinear);
        control->SendArray(ConstantBlock(row.channels));
        ASSERT_EQ(control->Buffers().LeftAnalysis()[0], 1000000.0f);
        const int32_t before = Redraws();
        int32_t ticks = 0;
        while (control->AnimationPending() && ticks < 100) {
            EXPECT_EQ(control->_OnTimer(), 0);
            ++ticks;
        }
        EXPECT_EQ(ticks, row.ticks);
        EXPECT_EQ(Redraws(), before + row.ticks);
        EXPECT_EQ(control->Buffers().LeftDisplay()[1], -200.0f);
        // Settled: the next tick changes nothing and draws nothing.
        const std::vector<float> display(control->Buffers().LeftDisplay().begin(), control->Buffers().LeftDisplay().end());
        EXPECT_EQ(control->_OnTimer(), 0);
        EXPECT_EQ(Redraws(), before + row.ticks);
        EXPECT_TRUE(std::equal(display.begin(), display.end(), control->Buffers().LeftDisplay().begin()));
    }
}

TEST_F(ControlTest, MonoTicksNeverTouchTheRightDisplay) {
    control->Put<"WindowArraySize">(64);
    control->SetFormatArray(44100, MONO);
    control->SendArray(ConstantBlock(MONO));
    for (int i = 0; i < 30; ++i) control->_OnTimer();
    const auto right = control->Buffers().RightDisplay();
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == -400.0f; }));
    EXPECT_FALSE(control->AnimationPending());
}

TEST_F(ControlTest, ARefusedBlockDuringAnAnimationSettlesOnTheNextTick) {
    control->SendArray(std::vector<int16_t>(2048, 1000));
    control->_OnTimer();
    control->SendArray(nullptr);  // display and target now both at the fill
    ASSERT_TRUE(control->AnimationPending());
    const int32_t before = Redraws();
    control->_OnTimer();
    EXPECT_FALSE(control->AnimationPending());
    EXPECT_EQ(Redraws(), before + 1);
}

// After a loud block every level falls toward the silence marker -200 (and
// entry 0 toward 0); a whole-number target must not leave the animation, and
// with it the redraws, running for ever.
TEST_F(ControlTest, SilenceAfterALoudBlockSettlesAndStopsRedrawing) {
    constexpr int32_t kTickLimit = 200;
    Activate();
    control->SetFormatArray(44100, STEREO);
    for (const int16_t amplitude : {int16_t{30000}, int16_t{0}}) {
        SCOPED_TRACE(amplitude);
        std::vector<int16_t> block(2 * 1024);
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Square waves of different periods, left and right; a constant
            // offset gives entry 0 a large whole-number target.
            const bool high = (i % 2 == 0) ? (i / 2) % 16 < 8 : (i / 2) % 40 < 13;
            block[i] = static_cast<int16_t>(high ? amplitude : amplitude / 3);
        }
        control->SendArray(block);
        int32_t ticks = 0;
        while (control->AnimationPending() && ticks < kTickLimit) {
            control->_OnTimer();
            ++ticks;
        }
        EXPECT_FALSE(control->AnimationPending()) << "still moving after " << ticks << " ticks";
        const int32_t settled = Redraws();
        control->_OnTimer();
        EXPECT_EQ(Redraws(), settled);
    }
    EXPECT_EQ(control->Buffers().LeftDisplay()[5], -200.0f);
    EXPECT_EQ(control->Buffers().RightDisplay()[5], -200.0f);
}

}  // namespace
}  // namespace spectrel2::testing
