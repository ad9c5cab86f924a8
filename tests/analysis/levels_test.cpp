/*
 * Checks the decibel levels that come out of the spectrum path, first for whole signals sent
 * through window, transform and levels, then for coefficient pairs placed straight into the
 * buffer. The signal tests compare with known amplitudes within a tolerance; the pair test demands
 * exact floats. Further checks cover which elements may change, and very small buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "spectrel2/analysis.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The spectrum path after the tail ramp: window, transform, levels.
std::vector<float> Levels(std::vector<float> block, int32_t window) {
    ApplyWindow(block, window);
    HartleyTransform(block);
    ComputeLevels(block);
    return block;
}

// A whole number of cycles puts the energy in bin number cycles, without leakage to its neighbours
// before rounding. Samples are rounded to whole numbers, which matters at small amplitudes.
std::vector<float> CosineBlock(std::size_t n, double amplitude, int cycles) {
    std::vector<float> block(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double angle = kTwoPi * cycles * static_cast<double>(j) / static_cast<double>(n);
        block[j] = static_cast<float>(std::round(amplitude * std::cos(angle)));
    }
    return block;
}

TEST(ComputeLevels, LevelOfABinCentredCosine) {
    struct Row {
        double amplitude;
        int32_t window;
        double level;
        double tolerance;
    };
    const Row rows[] = {
        {32767, fftWindowNone, 0.00003, 0.000005},
        {32767, fftWindowHanning, -6.0206, 0.00005},
        {32767, fftWindowHamming, -5.3521, 0.00005},
        // round(cos) at amplitude 1 is 1, 0 or -1: the fundamental of that
        // quantised wave is stronger than a unit cosine (-90.309 dB).
        {1, fftWindowNone, -89.7577, 0.00005},
    };
    // Four cycles in 64 samples peak in bin 4. The windows scale a centred cosine by their mean:
    // 20 * log10(0.5) = -6.0206 and 20 * log10(0.54) = -5.3521.
    for (const Row& row : rows) {
        const std::vector<float> levels = Levels(CosineBlock(64, row.amplitude, 4), row.window);
        EXPECT_NEAR(levels[4], row.level, row.tolerance) << row.amplitude << " window " << row.window;
    }
}

TEST(ComputeLevels, SquareWaveFundamentalLiesAboveFullScale) {
    std::vector<float> block(64);
    for (std::size_t j = 0; j < block.size(); ++j) {
        block[j] = (j % 16) < 8 ? 32767.0f : -32767.0f;
    }
    // With 16 samples a period the fundamental has amplitude 1 / (8 * sin(pi / 16)) * 2 = 1.2815
    // times full scale, about 2.154 dB.
    const std::vector<float> levels = Levels(block, fftWindowNone);
    EXPECT_NEAR(levels[4], 2.15, 0.005);
}

TEST(ComputeLevels, SilenceIsExactlyMinus200AndOnlyLevelsAreWritten) {
    for (std::size_t n = 4; n <= 16384; n *= 4) {
        const std::vector<float> levels = Levels(std::vector<float>(n, 0.0f), fftWindowHanning);
        for (std::size_t k = 0; k < n; ++k) {
            // Bin 0, bin N/2 and the upper half keep their coefficients, here zeros.
            ASSERT_EQ(levels[k], (k >= 1 && k < n / 2) ? -200.0f : 0.0f) << "N " << n << " k " << k;
        }
    }
}

TEST(ComputeLevels, LevelsFromCoefficientPairs) {
    struct Row {
        float p;  // H[k]
        float q;  // H[N-k]
        float level;
    };
    constexpr std::size_t n = 64;
    const Row rows[] = {
        // h = 1e-6, l = 0: a power of 1e-12 lies below the silence marker.
        {static_cast<float>(1e-6 * n / 2), static_cast<float>(1e-6 * n / 2),
         static_cast<float>(20.0 * std::log10(std::sqrt(static_cast<double>(static_cast<float>(1e-12))) / 32767.0))},
        // Full scale, h = 32767: the squared amplitude rounds down in single
        // precision, just below 0 dB.
        {32767.0f * 32, 32767.0f * 32,
         static_cast<float>(20.0 * std::log10(std::sqrt(static_cast<double>(32767.0f * 32767.0f)) / 32767.0))},
        {0.0f, 0.0f, -200.0f},
        // A power below the smallest single-precision value rounds to zero.
        {1e-30f, -1e-30f, -200.0f},
    };
    for (const Row& row : rows) {
        std::vector<float> buffer(n, 0.0f);
        buffer[5] = row.p;
        buffer[n - 5] = row.q;
        ComputeLevels(buffer);
        // Exact equality works because the expected values round the power to single precision
        // before the root and the logarithm.
        EXPECT_EQ(buffer[5], row.level) << row.p << " " << row.q;
        EXPECT_EQ(buffer[n - 5], row.q);
    }
    // This guards the expected value itself: -120 - 90.309 = -210.309 dB, so -200 marks zero power
    // and is not a floor.
    EXPECT_NEAR(rows[0].level, -210.3, 0.05);
}

TEST(ComputeLevels, AnySizeIsSafe) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 7u}) {
        std::vector<float> storage(n + 1, 9.0f);
        ComputeLevels(std::span<float>(storage.data(), n));
        EXPECT_EQ(storage[n], 9.0f) << n;
        // At size 0 the first element is already the guard past the end.
        if (n >= 1) {
            EXPECT_EQ(storage[0], 9.0f) << n;
        }
    }
}

}  // namespace
}  // namespace spectrel2
