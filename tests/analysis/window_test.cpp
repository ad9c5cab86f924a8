/*
 * Checks ApplyWindow, which multiplies a buffer in place by the weights of the window type it is
 * given. Buffers of ones expose the weights themselves, while seeded random samples show how real
 * values are scaled at the edges and the centre. The weights are periodic: the peak lies at index
 * n / 2 and index 0 has no mirror partner.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "spectrel2/analysis.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {
namespace {

// Whole numbers in the 16-bit range are exact in a float, so the tests can compare products
// without an input error. The fixed seed repeats the same samples on every run of a build.
std::vector<float> RandomSamples(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<float> out(n);
    for (float& v : out) {
        v = static_cast<float>(sample(rng));
    }
    return out;
}

TEST(ApplyWindow, WeightsOfEightPointWindows) {
    struct Row {
        int32_t type;
        double weights[8];
        double tolerance;
    };
    // With x = (i - 4) / 4, Welch is 1 - x * x and Bartlett 1 - |x|: at i = 1 that gives 0.4375
    // and 0.25. Hanning there is 0.5 - 0.5 * cos(pi / 4) = 0.146447. The last two rows are written
    // to six decimals, hence their wider tolerance.
    const Row rows[] = {
        {fftWindowWelch, {0, 0.4375, 0.75, 0.9375, 1, 0.9375, 0.75, 0.4375}, 0.0},
        {fftWindowBartlett, {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25}, 0.0},
        {fftWindowHanning, {0, 0.146447, 0.5, 0.853553, 1, 0.853553, 0.5, 0.146447}, 5e-7},
        {fftWindowHamming, {0.08, 0.214731, 0.54, 0.865269, 1, 0.865269, 0.54, 0.214731}, 5e-7},
    };
    for (const Row& row : rows) {
        std::vector<float> buffer(8, 1.0f);
        ApplyWindow(buffer, row.type);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(buffer[i], row.weights[i], row.tolerance + 1e-7 * row.weights[i])
                << "type " << row.type << " i " << i;
        }
    }
}

TEST(ApplyWindow, EdgeElementsOfControlSizes) {
    for (std::size_t n : {64u, 256u, 1024u, 4096u, 16384u}) {
        const std::vector<float> samples = RandomSamples(n, static_cast<uint32_t>(n));
        for (int32_t type : {fftWindowWelch, fftWindowBartlett, fftWindowHanning}) {
            std::vector<float> buffer = samples;
            ApplyWindow(buffer, type);
            // A negative sample times a zero weight gives -0.0, which still compares equal to 0.0.
            EXPECT_EQ(buffer[0], 0.0f) << "type " << type << " N " << n;
        }
        std::vector<float> hamming = samples;
        ApplyWindow(hamming, fftWindowHamming);
        // The weight at 0 is cos(-pi) * 0.46 + 0.54 with the single-precision constants: about 8 %.
        const double hammingEdge = -1.0 * static_cast<double>(0.46f) + static_cast<double>(0.54f);
        EXPECT_EQ(hamming[0], static_cast<float>(hammingEdge * samples[0])) << n;
        std::vector<float> bartlett = samples;
        ApplyWindow(bartlett, fftWindowBartlett);
        EXPECT_EQ(bartlett[n / 2], samples[n / 2]) << n;
        // The last entry is one step from the missing zero at index n, and a step is 2 / n: for n
        // = 64 the weight is 1 / 32.
        EXPECT_EQ(bartlett[n - 1], static_cast<float>(samples[n - 1] * 2.0 / static_cast<double>(n))) << n;
    }
}

TEST(ApplyWindow, WindowsAreSymmetricAboutTheCentre) {
    constexpr std::size_t n = 1024;
    for (int32_t type : {fftWindowWelch, fftWindowBartlett, fftWindowHanning, fftWindowHamming}) {
        std::vector<float> buffer(n, 1.0f);
        ApplyWindow(buffer, type);
        // Starts at 1 because the partner of index 0 would be index n, outside the buffer. Index n
        // / 2 is compared with itself.
        for (std::size_t i = 1; i < n; ++i) {
            EXPECT_NEAR(buffer[i], buffer[n - i], 1e-7) << "type " << type << " i " << i;
            EXPECT_LE(buffer[i], buffer[n / 2]);
        }
    }
}

TEST(ApplyWindow, OtherTypesLeaveSamplesUnweighted) {
    const std::vector<float> samples = RandomSamples(256, 3);
    // An unknown type, including the extreme integers, must act like no window and leave each
    // sample exactly as it was.
    for (int32_t type : {int32_t{fftWindowNone}, 5, 7, -1, INT32_MAX, INT32_MIN}) {
        std::vector<float> buffer = samples;
        ApplyWindow(buffer, type);
        EXPECT_EQ(buffer, samples) << type;
    }
}

TEST(ApplyWindow, AnySizeIsSafe) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 7u, 100u}) {
        for (int32_t type : {fftWindowWelch, fftWindowBartlett, fftWindowHanning, fftWindowHamming}) {
            // One guard element past the window's span catches a stray write.
            std::vector<float> storage(n + 1, 1.0f);
            // The span excludes the guard. For n = 0 it is empty and the guard is the only
            // element.
            ApplyWindow(std::span<float>(storage.data(), n), type);
            EXPECT_EQ(storage[n], 1.0f) << "type " << type << " N " << n;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_GE(storage[i], 0.0f);
                EXPECT_LE(storage[i], 1.0f);
            }
        }
    }
}

TEST(ApplyWindow, ZerosStayZeros) {
    for (int32_t type : {fftWindowNone, fftWindowWelch, fftWindowBartlett, fftWindowHanning, fftWindowHamming}) {
        std::vector<float> buffer(64, 0.0f);
        ApplyWindow(buffer, type);
        EXPECT_EQ(buffer, std::vector<float>(64, 0.0f)) << type;
    }
}

}  // namespace
}  // namespace spectrel2
