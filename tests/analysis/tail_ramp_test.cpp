/*
 * Checks ApplyTailRamp, which keeps the first samples of a buffer and overwrites the rest with a
 * straight line falling from the last kept sample toward zero. Each test fills a buffer, calls the
 * function once with a frame count, and compares the result exactly, without a tolerance. Counts
 * that leave no room for a ramp, or no sample to start from, must change nothing.
 */
#include "analysis/tail_ramp.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace spectrel2 {
namespace {

TEST(TailRamp, ShortMonoBlockFallsLinearlyTowardZero) {
    std::vector<float> buffer(16, -1.0f);
    const float block[] = {10, 20, 30, 100};
    std::copy(std::begin(block), std::end(block), buffer.begin());
    // The ramp spans 16 - 4 = 12 entries, and entry i becomes (16 - i) * 100 / 12. Entry 4
    // therefore repeats the 100 and entry 15 ends at 8.33; zero would fall on index 16, one past
    // the end.
    ApplyTailRamp(buffer, 4);
    // 1000 / 12 rounds to 83.333336 in single precision (83.33334 to seven digits).
    const std::vector<float> expected = {10,         20, 30,         100,        100, 91.666664f,
                                         83.333336f, 75, 66.666664f, 58.333332f, 50,  41.666668f,
                                         33.333332f, 25, 16.666666f, 8.333333f};
    EXPECT_EQ(buffer, expected);
}

TEST(TailRamp, TwoFramesRampFromTheLastSample) {
    std::vector<float> buffer(64, 0.0f);
    buffer[0] = 5;
    buffer[1] = -32768;
    ApplyTailRamp(buffer, 2);
    for (std::size_t i = 2; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], static_cast<float>(-32768.0 * static_cast<double>(64 - i) / 62.0)) << i;
    }
    EXPECT_EQ(buffer[1], -32768.0f);
}

TEST(TailRamp, EveryEntryIsTheQuotientRoundedOnce) {
    // Spans of powers of two and of other lengths, with the extreme samples.
    struct Case {
        std::size_t size;
        int32_t frames;
    };
    const Case cases[] = {{64, 48}, {64, 32}, {64, 63}, {64, 61}, {1024, 768}, {1024, 1000}, {16384, 8192}, {16384, 3}};
    for (const Case& c : cases) {
        for (const float v : {-32768.0f, 32767.0f, 1.0f, -3.0f}) {
            std::vector<float> buffer(c.size, 0.0f);
            // The ramp starts from this sample, and its neighbours are zero, so reading a wrong
            // index would give a ramp of zeros.
            buffer[static_cast<std::size_t>(c.frames) - 1] = v;
            ApplyTailRamp(buffer, c.frames);
            const double span = static_cast<double>(c.size - static_cast<std::size_t>(c.frames));
            for (std::size_t i = static_cast<std::size_t>(c.frames); i < c.size; ++i) {
                ASSERT_EQ(buffer[i], static_cast<float>(static_cast<double>(c.size - i) * v / span))
                    << c.size << " " << c.frames << " " << v << " " << i;
            }
        }
    }
}

TEST(TailRamp, LeavesBufferAloneWithoutRoomOrWithoutSample) {
    struct Case {
        std::size_t size;
        int32_t frames;
    };
    // The first three cases have no entry behind the block, and a size equal to the count would
    // make the span zero. Counts of 0 and -5 have no last sample, and an empty buffer has neither.
    const Case cases[] = {{16, 16}, {16, 17}, {16, 1 << 30}, {16, 0}, {16, -5}, {0, 1}, {0, 0}};
    for (const Case& c : cases) {
        std::vector<float> buffer(c.size, 7.0f);
        ApplyTailRamp(buffer, c.frames);
        EXPECT_EQ(buffer, std::vector<float>(c.size, 7.0f)) << c.size << " " << c.frames;
    }
}

TEST(TailRamp, OneFrameRepeatsItsSampleAtTheStart) {
    std::vector<float> buffer(4, 0.0f);
    buffer[0] = 300;
    ApplyTailRamp(buffer, 1);
    // The span is 3, so the tail is 3 * 300 / 3, 2 * 300 / 3 and 1 * 300 / 3.
    EXPECT_EQ(buffer, (std::vector<float>{300, 300, 200, 100}));
}

}  // namespace
}  // namespace spectrel2
