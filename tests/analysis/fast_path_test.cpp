// The library's analysis against the plain rules of reference_analysis.cpp:
// identical bits for every size, window and kind of input.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "spectrel2/analysis.hpp"
#include "tests/analysis/reference_analysis.hpp"

namespace spectrel2 {
namespace {

constexpr std::size_t kSizes[] = {4, 16, 64, 256, 1024, 4096, 16384};
constexpr int32_t kWindows[] = {0, 1, 2, 3, 4};

// The first index where the two differ in any bit, or -1.
long long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
            return static_cast<long long>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<long long>(a.size());
}

std::vector<float> Samples(std::size_t n, std::mt19937& rng) {
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<float> out(n);
    for (float& v : out) {
        v = static_cast<float>(sample(rng));
    }
    return out;
}

// Floats of every magnitude and sign, from far below to far above the sample range.
std::vector<float> WideFloats(std::size_t n, std::mt19937& rng, double largestExponent = 30.0) {
    std::uniform_real_distribution<double> exponent(-45.0, largestExponent);
    std::bernoulli_distribution negative(0.5);
    std::vector<float> out(n);
    for (float& v : out) {
        v = static_cast<float>((negative(rng) ? -1.0 : 1.0) * std::pow(10.0, exponent(rng)));
    }
    return out;
}

TEST(FastPath, WindowMatchesTheRuleBitForBit) {
    std::mt19937 rng(1);
    for (std::size_t n : kSizes) {
        for (int32_t window : kWindows) {
            const std::vector<float> x = Samples(n, rng);
            std::vector<float> fast = x;
            std::vector<float> slow = x;
            ApplyWindow(fast, window);
            reference::ApplyWindow(slow, window);
            EXPECT_EQ(FirstDifference(fast, slow), -1) << "N " << n << " window " << window;
        }
    }
}

TEST(FastPath, TransformMatchesTheRuleBitForBit) {
    std::mt19937 rng(2);
    for (std::size_t n : kSizes) {
        // Samples; tiny to moderate floats, subnormals included; floats up to
        // the largest magnitudes, where sums would overflow single precision.
        for (int round = 0; round < 4; ++round) {
            const std::vector<float> x = round == 2   ? WideFloats(n, rng, 15.0)
                                         : round == 3 ? WideFloats(n, rng, 38.5)
                                                      : Samples(n, rng);
            std::vector<float> fast = x;
            std::vector<float> slow = x;
            HartleyTransform(fast);
            reference::HartleyTransform(slow);
            EXPECT_EQ(FirstDifference(fast, slow), -1) << "N " << n << " round " << round;
        }
    }
}

TEST(FastPath, WholeSpectrumPathMatchesTheRuleBitForBit) {
    std::mt19937 rng(3);
    for (std::size_t n : kSizes) {
        for (int32_t window : kWindows) {
            const std::vector<float> x = Samples(n, rng);
            std::vector<float> fast = x;
            std::vector<float> slow = x;
            ApplyWindow(fast, window);
            HartleyTransform(fast);
            ComputeLevels(fast);
            reference::ApplyWindow(slow, window);
            reference::HartleyTransform(slow);
            reference::ComputeLevels(slow);
            EXPECT_EQ(FirstDifference(fast, slow), -1) << "N " << n << " window " << window;
        }
    }
}

TEST(FastPath, LevelsMatchTheRuleBitForBitOverEveryMagnitude) {
    std::mt19937 rng(4);
    const float special[] = {0.0f,     -0.0f,   1e-45f,  -1e-45f, 1e-38f,  3.4e38f, -3.4e38f,
                             INFINITY, -INFINITY, NAN,   32767.0f * 32, 1.0f,  -1.0f,   16.0f};
    for (std::size_t n : {4u, 16u, 64u, 1024u, 16384u, 6u, 100u}) {
        std::vector<float> x = WideFloats(n, rng);
        for (std::size_t i = 0; i < n && i < std::size(special) * 2; ++i) {
            x[i] = special[i % std::size(special)];
        }
        std::shuffle(x.begin(), x.end(), rng);
        std::vector<float> fast = x;
        std::vector<float> slow = x;
        ComputeLevels(fast);
        reference::ComputeLevels(slow);
        EXPECT_EQ(FirstDifference(fast, slow), -1) << "N " << n;
    }
}

}  // namespace
}  // namespace spectrel2
