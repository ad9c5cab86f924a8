/*
 * Sends blocks of 16-bit samples to the control and compares the analysis and display buffers with
 * values worked out separately. The format has to be set before a block is sent, because the
 * channel count decides how its elements are split. An oscilloscope block is copied and redrawn at
 * once, while a spectrum block is windowed, transformed and turned into levels, leaving the
 * display to the timer ticks. The control is not activated here, so Redraws() counts the view
 * changes that reach the advise sink.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/intake.hpp"
#include "control_fixture.hpp"
#include "spectrel2/analysis.hpp"

namespace spectrel2::testing {
namespace {

std::vector<float> Copy(std::span<const float> buffer) { return {buffer.begin(), buffer.end()}; }

bool AllHold(std::span<const float> buffer, float value) {
    return std::all_of(buffer.begin(), buffer.end(), [value](float v) { return v == value; });
}

bool AllBuffersHold(const BufferSet& buffers, float value) {
    return AllHold(buffers.LeftAnalysis(), value) && AllHold(buffers.RightAnalysis(), value) &&
           AllHold(buffers.LeftDisplay(), value) && AllHold(buffers.RightDisplay(), value);
}

// Distinct, non-constant samples.
std::vector<int16_t> Ramp(size_t count, int16_t first = 1, int16_t step = 3) {
    // The largest spectrum block below has 200 elements and ends at -5000 + 97 * 199 = 14303, so
    // the narrowing cast loses nothing there.
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(first + step * int32_t(i));
    return samples;
}

// The spectrum path computed independently of the intake: the block's first
// channel samples, the tail ramp written out here, then the public analysis.
std::vector<float> ExpectedSpectrum(const std::vector<int16_t>& channel, size_t n, int32_t window) {
    // The channel must not be empty, since its last sample starts the tail. Samples past n are
    // dropped, and the three analysis steps then work in place on the one buffer, so their order
    // matters.
    std::vector<float> buffer(n);
    const size_t frames = std::min(channel.size(), n);
    for (size_t i = 0; i < frames; ++i) buffer[i] = channel[i];
    const double v = channel[frames - 1];
    // The tail falls in a straight line from the last sample without reaching zero. With n = 64
    // and 40 frames, entry 40 is 24 * v / 24 = v and entry 63 is v / 24. A full buffer skips the
    // loop, which also avoids dividing by n - frames = 0.
    for (size_t i = frames; i < n; ++i) buffer[i] = static_cast<float>(double(n - i) * v / double(n - frames));
    ApplyWindow(buffer, window);
    HartleyTransform(buffer);
    ComputeLevels(buffer);
    return buffer;
}

// A block needs at least two whole frames. Three stereo elements make 3 / 2 = 1 frame, and a lower
// bound of -2 leaves 3 - 2 = 1 of three mono elements, so both are refused. Refusal still returns
// 0, redraws once and resets the right buffers even in mono.
TEST_F(ControlTest, RefusedBlocksResetEveryBufferRedrawAndKeepTheFlag) {
    struct Row {
        const char* name;
        int32_t channels;
        std::optional<std::vector<int16_t>> elements;  // nullopt: no array
        int32_t lowerBound = 0;
    };
    const Row rows[] = {
        {"missing", STEREO, std::nullopt},
        {"empty", STEREO, std::vector<int16_t>{}},
        {"one mono element", MONO, std::vector<int16_t>{7}},
        {"one stereo frame", STEREO, std::vector<int16_t>{7, 8}},
        {"three stereo elements", STEREO, std::vector<int16_t>{7, 8, 9}},
        {"lower bound leaving one element", MONO, std::vector<int16_t>{7, 8, 9}, -2},
        {"most negative lower bound", MONO, std::vector<int16_t>{7, 8, 9}, std::numeric_limits<int32_t>::min()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        control->SetFormatArray(44100, STEREO);
        control->SendArray(Ramp(2048));  // a spectrum block: flag set, buffers away from the fill
        ASSERT_TRUE(control->AnimationPending());
        control->SetFormatArray(44100, row.channels);
        const int32_t before = Redraws();
        const SampleArray array{row.lowerBound, row.elements ? std::span<const int16_t>(*row.elements)
                                                             : std::span<const int16_t>()};
        // The missing row passes a null pointer and the empty row an array without elements; both
        // take the refusal path.
        EXPECT_EQ(control->SendArray(row.elements ? &array : nullptr), 0);
        // -400 is the reset fill of the type in use here, the same value that
        // ResetFill(vtFFTNormal) gives.
        EXPECT_TRUE(AllBuffersHold(control->Buffers(), -400.0f));
        EXPECT_EQ(Redraws(), before + 1);
        EXPECT_TRUE(control->AnimationPending());
    }
}

TEST_F(ControlTest, OscilloscopeBlocksCopyAndDeinterleaveTheFramesThatExist) {
    struct Row {
        const char* name;
        int32_t channels;
        int32_t lowerBound;
        std::vector<int16_t> elements;
        std::vector<float> left;   // entries 0.. of the left analysis buffer; the rest is 0
        std::vector<float> right;  // likewise, unless the right buffer must stay untouched
        bool rightUntouched;
    };
    // Elements beyond the last whole frame are dropped: five stereo elements give 5 / 2 = 2
    // frames. Channel counts other than mono are split as stereo, so seven elements with three
    // channels give 3 frames. A negative lower bound shortens the block, a positive one does not
    // lengthen it, and the largest one must not overflow the element count.
    const Row rows[] = {
        {"stereo, five elements", STEREO, 0, {1, 2, 3, 4, 5}, {1, 3}, {2, 4}, false},
        {"mono", MONO, 0, {-32768, 32767, 5}, {-32768, 32767, 5}, {}, true},
        {"positive lower bound reads no further", MONO, 3, {1, 2, 3, 4}, {1, 2, 3, 4}, {}, true},
        {"negative lower bound reads fewer", MONO, -2, {1, 2, 3, 4}, {1, 2}, {}, true},
        {"three channels taken as stereo", 3, 0, {1, 2, 3, 4, 5, 6, 7}, {1, 3, 5}, {2, 4, 6}, false},
        {"no channels taken as stereo", 0, 0, {1, 2, 3, 4}, {1, 3}, {2, 4}, false},
        {"huge lower bound", STEREO, std::numeric_limits<int32_t>::max(), {1, 2, 3, 4}, {1, 3}, {2, 4}, false},
    };
    control->Put<"VisType">(vtAnalog);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fill both channels with a marker, so an untouched right buffer shows.
        control->SetFormatArray(44100, STEREO);
        // 2048 stereo elements are 1024 frames, enough to put the marker in both channels over the
        // whole buffer.
        control->SendArray(std::vector<int16_t>(2048, 555));
        control->SetFormatArray(44100, row.channels);
        const int32_t before = Redraws();
        const SampleArray array{row.lowerBound, row.elements};
        EXPECT_EQ(control->SendArray(&array), 0);
        EXPECT_EQ(Redraws(), before + 1);
        // Oscilloscope samples have no animation to run, which is why the block itself causes the
        // redraw.
        EXPECT_FALSE(control->AnimationPending());
        const size_t frames = row.left.size();
        const auto left = Copy(control->Buffers().LeftAnalysis());
        EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + frames), row.left);
        EXPECT_TRUE(AllHold(std::span(left).subspan(frames), 0.0f));
        const auto right = Copy(control->Buffers().RightAnalysis());
        if (row.rightUntouched) {
            // A mono block writes nothing to the right channel, so the marker survives below the
            // frame count, while the reset clears the entries after it.
            EXPECT_TRUE(AllHold(std::span(right).first(frames), 555.0f));
        } else {
            EXPECT_EQ(std::vector<float>(right.begin(), right.begin() + frames), row.right);
        }
        EXPECT_TRUE(AllHold(std::span(right).subspan(frames), 0.0f));
        // The reset reaches every buffer from the frame count on.
        EXPECT_TRUE(AllHold(control->Buffers().LeftDisplay().subspan(frames), 0.0f));
    }
}

TEST_F(ControlTest, AShortOscilloscopeBlockLeavesTheRestAtTheCentreLine) {
    control->Put<"VisType">(vtAnalog);
    control->SetFormatArray(44100, MONO);
    control->SendArray(std::vector<int16_t>(1024, -77));
    // The shorter block must not leave old -77 samples behind it: entries 0 to 99 hold the ramp
    // and those from 100 on return to 0.
    control->SendArray(Ramp(100));
    const auto left = control->Buffers().LeftAnalysis();
    EXPECT_EQ(left[99], 1 + 3 * 99);
    EXPECT_TRUE(AllHold(left.subspan(100), 0.0f));
    EXPECT_FALSE(control->AnimationPending());
}

// With a buffer of 64, the first 64 of 200 mono samples are kept and the other 136 are ignored.
TEST_F(ControlTest, BlocksLongerThanTheBufferAreCut) {
    control->Put<"WindowArraySize">(64);
    control->Put<"VisType">(vtAnalog);
    control->SetFormatArray(44100, MONO);
    const auto block = Ramp(200);
    control->SendArray(block);
    EXPECT_EQ(Copy(control->Buffers().LeftAnalysis()), std::vector<float>(block.begin(), block.begin() + 64));
}

TEST_F(ControlTest, SpectrumBlocksAreRampedWindowedTransformedAndLevelled) {
    struct Row {
        int32_t frames;
        int32_t window;
        int32_t channels;
    };
    // The frame counts run from the accepted minimum of 2 through partly filled buffers to exactly
    // 64 and to 100, which is cut. The last row combines three channels, split as stereo, with the
    // window code 99; the control must treat that code just as ApplyWindow does.
    const Row rows[] = {
        {2, fftWindowNone, MONO},     {3, fftWindowHanning, MONO},      {37, fftWindowHanning, MONO},
        {63, fftWindowHamming, STEREO}, {64, fftWindowWelch, STEREO}, {100, fftWindowBartlett, STEREO},
        {40, 99, 3},
    };
    control->Put<"WindowArraySize">(64);
    control->Put<"VisType">(vtFFTLinear);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.frames) + " frames, window " + std::to_string(row.window));
        control->SetFormatArray(44100, row.channels);
        control->Put<"WindowFFTType">(row.window);
        const bool mono = row.channels == MONO;
        const auto block = Ramp(size_t(row.frames) * (mono ? 1 : 2), -5000, 97);
        std::vector<int16_t> left, right;
        for (size_t i = 0; i < block.size(); ++i) ((mono || i % 2 == 0) ? left : right).push_back(block[i]);
        // Taken before the block is sent, because in mono the right buffer keeps whatever the
        // previous row left below the frame count.
        const auto rightBefore = Copy(control->Buffers().RightAnalysis());
        const int32_t before = Redraws();

        EXPECT_EQ(control->SendArray(block), 0);
        // A spectrum block draws nothing itself; it raises the animation flag and the ticks do the
        // drawing.
        EXPECT_EQ(Redraws(), before);
        EXPECT_TRUE(control->AnimationPending());
        // Compared for exact equality, so the control must compute the tail ramp in the same
        // precision and apply the steps in the same order.
        EXPECT_EQ(Copy(control->Buffers().LeftAnalysis()), ExpectedSpectrum(left, 64, row.window));
        if (mono) {
            // Only the reset from the frame count reaches the right buffer.
            auto expected = rightBefore;
            std::fill(expected.begin() + std::min(row.frames, 64), expected.end(), ResetFill(vtFFTLinear));
            EXPECT_EQ(Copy(control->Buffers().RightAnalysis()), expected);
        } else {
            EXPECT_EQ(Copy(control->Buffers().RightAnalysis()), ExpectedSpectrum(right, 64, row.window));
        }
    }
}

// The display keeps its place below the frame count, so a new block continues the running
// animation instead of restarting it. After 1000 frames, entries 1000 to 1023 hold the fill.
TEST_F(ControlTest, ASpectrumBlockResetsTheDisplayOnlyFromItsFrameCount) {
    control->SetFormatArray(44100, MONO);
    control->SendArray(Ramp(1024));
    for (int i = 0; i < 3; ++i) control->_OnTimer();
    const auto display = Copy(control->Buffers().LeftDisplay());
    control->SendArray(Ramp(1000, 9, 5));
    const auto after = control->Buffers().LeftDisplay();
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 1000, display.begin()));
    EXPECT_TRUE(AllHold(after.subspan(1000), -400.0f));
}

TEST_F(ControlTest, SetFormatArrayStoresUncheckedRedrawsAndLeavesTheBuffers) {
    control->SendArray(Ramp(2048));
    const auto left = Copy(control->Buffers().LeftAnalysis());
    const int32_t before = Redraws();
    // Both values are stored as given, although neither is a usable format. Interpreting the
    // channel count is left to the intake, and the analysed block stays until the next one
    // arrives.
    EXPECT_EQ(control->SetFormatArray(-1, 7), 0);
    EXPECT_EQ(Redraws(), before + 1);
    int32_t frequency = 0, channels = 0;
    control->Get<"ArrayFrequency">(&frequency);
    control->Get<"ArrayChannels">(&channels);
    EXPECT_EQ(frequency, -1);
    EXPECT_EQ(channels, 7);
    EXPECT_EQ(Copy(control->Buffers().LeftAnalysis()), left);
}

TEST(BufferSetTest, AFailedAllocationKeepsThePreviousBuffers) {
    BufferSet buffers;
    ASSERT_TRUE(AllocateBuffers(buffers, 64, vtFFTFire));
    // The refused call names a type with another fill, 0 instead of -600, so a partial overwrite
    // of the old buffers would show.
    EXPECT_FALSE(AllocateBuffers(buffers, -1, vtAnalog));
    EXPECT_EQ(buffers.Size(), 64);
    EXPECT_TRUE(AllBuffersHold(buffers, -600.0f));
}

TEST(ResetFillTest, IsTheTypeTimesMinus200) {
    EXPECT_EQ(ResetFill(vtAnalog), 0.0f);
    EXPECT_EQ(ResetFill(vtFFTNormal), -400.0f);
    EXPECT_EQ(ResetFill(vtFFTKryptonite), -1000.0f);
    EXPECT_EQ(ResetFill(-1), 200.0f);
    // The product is about -4.29e11, far outside int32_t, so the fill must be computed in floating
    // point and not as an integer multiplication.
    EXPECT_EQ(ResetFill(std::numeric_limits<int32_t>::max()), static_cast<float>(-200.0 * 2147483647.0));
}

}  // namespace
}  // namespace spectrel2::testing
