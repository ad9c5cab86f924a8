/*
 * Checks the in-place HartleyTransform against values worked out by hand, against a direct
 * quadratic sum and against properties that follow from the definition: a constant fills one bin,
 * zeros stay zero, and two passes scale by N. Sizes run through the powers of four from 4 to
 * 16384. What happens at other sizes depends on the build, so one of two tests is compiled for
 * that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "spectrel2/analysis.hpp"

namespace spectrel2 {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The definition, summed directly in double precision.
std::vector<double> DirectHartley(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<double> cas(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double angle = kTwoPi * static_cast<double>(j) / static_cast<double>(n);
        cas[j] = std::cos(angle) + std::sin(angle);
    }
    std::vector<double> out(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        double sum = 0.0;
        // Stepping the index by k and masking replaces a product and a division, and keeps the
        // cosine and sine calls to one per table entry. The mask equals mod N only when N is a
        // power of two.
        std::size_t index = 0;  // j * k mod N
        for (std::size_t j = 0; j < n; ++j) {
            sum += static_cast<double>(x[j]) * cas[index];
            index = (index + k) & (n - 1);
        }
        out[k] = sum;
    }
    return out;
}

// For N = 4 the cas values are 1, 1, -1, -1, so bin 1 is 1 + 2 - 3 - 4 = -4 and bin 3 is 1 - 2 - 3
// + 4 = 0. With cos - sin instead, these two bins would change places.
TEST(HartleyTransform, FourPointsFixTheSignConvention) {
    std::vector<float> buffer = {1, 2, 3, 4};
    HartleyTransform(buffer);
    EXPECT_EQ(buffer, (std::vector<float>{10, -4, -2, 0}));
}

TEST(HartleyTransform, ImpulseGivesCasOfTheIndex) {
    std::vector<float> buffer(16, 0.0f);
    // An impulse at index 0 would give 1 in every bin and hide a wrong bin order; at index 1, bin
    // k is cas(2 pi k / 16).
    buffer[1] = 1.0f;
    HartleyTransform(buffer);
    const double expected[16] = {1,  1.3065629,  1.4142135,  1.3065629,  1,  0.5411961,  0, -0.5411961,
                                 -1, -1.3065629, -1.4142135, -1.3065629, -1, -0.5411961, 0, 0.5411961};
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(buffer[k], expected[k], 1e-7) << k;
    }
}

TEST(HartleyTransform, MatchesTheDirectSumForEverySize) {
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (std::size_t n = 4; n <= 16384; n *= 4) {
        std::vector<float> x(n);
        for (float& v : x) {
            v = static_cast<float>(sample(rng));
        }
        const std::vector<double> expected = DirectHartley(x);
        double norm = 0.0;
        for (float v : x) {
            norm += static_cast<double>(v) * v;
        }
        norm = std::sqrt(norm);
        std::vector<float> buffer = x;
        HartleyTransform(buffer);
        // Rounding to single precision at every stage: an error of a few ulps of
        // the signal's energy per stage.
        const double tolerance = 2e-7 * std::log2(static_cast<double>(n)) * norm;
        double worst = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            worst = std::max(worst, std::abs(buffer[k] - expected[k]));
        }
        EXPECT_LT(worst, tolerance) << "N " << n;
    }
}

TEST(HartleyTransform, ConstantBlockHasOnlyTheZeroBin) {
    for (std::size_t n = 4; n <= 16384; n *= 4) {
        const float c = -1234.0f;
        std::vector<float> buffer(n, c);
        HartleyTransform(buffer);
        // Exact equality holds because -1234 times a power of two fits a float without rounding.
        // The other bins may keep a rounding residue, so they get a tolerance that grows with N.
        EXPECT_EQ(buffer[0], static_cast<float>(static_cast<double>(n) * c)) << n;
        for (std::size_t k = 1; k < n; ++k) {
            ASSERT_NEAR(buffer[k], 0.0, 1e-6 * static_cast<double>(n) * std::abs(c)) << "N " << n << " k " << k;
        }
    }
}

TEST(HartleyTransform, ZerosStayZeros) {
    for (std::size_t n = 4; n <= 16384; n *= 4) {
        std::vector<float> buffer(n, 0.0f);
        HartleyTransform(buffer);
        EXPECT_EQ(buffer, std::vector<float>(n, 0.0f)) << n;
    }
}

TEST(HartleyTransform, TransformTwiceScalesByN) {
    std::vector<float> x(256);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>((i * 37) % 101) - 50.0f;
    }
    std::vector<float> buffer = x;
    HartleyTransform(buffer);
    HartleyTransform(buffer);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(buffer[i], 256.0 * x[i], 0.05) << i;
    }
}

#ifdef NDEBUG
TEST(HartleyTransform, OtherSizesLeaveTheBufferUntouchedInRelease) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 8u, 12u, 32u, 128u, 100u}) {
        // The extra element past the span shows a write beyond the end, and it gives size 0 a
        // valid pointer. 8, 32 and 128 are powers of two but not of four.
        std::vector<float> storage(n + 1, 3.0f);
        HartleyTransform(std::span<float>(storage.data(), n));
        EXPECT_EQ(storage, std::vector<float>(n + 1, 3.0f)) << n;
    }
}
#elif !defined(_WIN32)
// The death test runs the call in a child process, so the abort does not end the test program.
TEST(HartleyTransformDeathTest, OtherSizesAssertInDebug) {
    for (std::size_t n : {0u, 8u, 32u}) {
        std::vector<float> buffer(n, 3.0f);
        EXPECT_DEATH(HartleyTransform(buffer), "power of four") << n;
    }
}
#endif

}  // namespace
}  // namespace spectrel2
