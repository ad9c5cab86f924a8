// The library's analysis against the plain rules of reference_analysis.cpp:
// identical bits for every size, window and kind of input, through the public
// functions and through every variant of the loops this machine can run.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/spectrum_kernels.hpp"
#include "spectrel2/analysis.hpp"
#include "tests/analysis/reference_analysis.hpp"

namespace spectrel2 {
namespace {

// The public functions (the variant chosen for this machine), then each variant.
struct Variant {
    const char* name;
    void (*window)(std::span<float>, int32_t);
    void (*transform)(std::span<float>);
    void (*levels)(std::span<float>);
};

template <const analysis::SpectrumKernels& kernels>
Variant Loops(const char* name) {
    return {name,
            [](std::span<float> x, int32_t type) {
                if (type >= 1 && type <= 4) {
                    kernels.window(x.data(), x.size(), type);
                }
            },
            [](std::span<float> x) { kernels.transform(x.data(), x.size()); },
            [](std::span<float> x) {
                kernels.levels(x.data(), x.size());
            }};
}

std::vector<Variant> Variants() {
    std::vector<Variant> variants = {{"public", ApplyWindow, HartleyTransform, ComputeLevels},
                                     Loops<analysis::kBaselineKernels>("baseline")};
#if SPECTREL2_HAVE_WIDE_KERNELS
    if (analysis::MachineRunsWideKernels()) {
        variants.push_back(Loops<analysis::kWideKernels>("wide"));
    }
    if (analysis::MachineRunsAvx512Kernels()) {
        variants.push_back(Loops<analysis::kAvx512Kernels>("avx512"));
    }
#endif
    return variants;
}

constexpr std::size_t kSizes[] = {4, 16, 64, 256, 1024, 4096, 16384};
// The transform also beyond the control's sizes: the largest tabled size and
// one without tables.
constexpr std::size_t kTransformSizes[] = {4, 16, 64, 256, 1024, 4096, 16384, 65536, 262144};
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

// Runs both on copies of x and expects the same bits.
template <typename Fast, typename Slow>
void ExpectSameBits(const std::vector<float>& x, Fast fast, Slow slow, const std::string& what) {
    std::vector<float> a = x;
    std::vector<float> b = x;
    fast(a);
    slow(b);
    EXPECT_EQ(FirstDifference(a, b), -1) << what;
}

std::string Where(const Variant& v, std::size_t n, const char* what, int value) {
    return std::string(v.name) + " N " + std::to_string(n) + " " + what + " " + std::to_string(value);
}

TEST(FastPath, WindowMatchesTheRuleBitForBit) {
    for (const Variant& v : Variants()) {
        std::mt19937 rng(1);
        for (std::size_t n : kSizes) {
            for (int32_t window : kWindows) {
                ExpectSameBits(
                    Samples(n, rng), [&](std::span<float> x) { v.window(x, window); },
                    [&](std::span<float> x) { reference::ApplyWindow(x, window); }, Where(v, n, "window", window));
            }
        }
    }
}

TEST(FastPath, TransformMatchesTheRuleBitForBit) {
    for (const Variant& v : Variants()) {
        std::mt19937 rng(2);
        for (std::size_t n : kTransformSizes) {
            // Samples; tiny to moderate floats, subnormals included; floats up to
            // the largest magnitudes, where sums would overflow single precision;
            // samples with one such float, so that only part of the buffer fits
            // the lanes.
            for (int round = 0; round < 5; ++round) {
                std::vector<float> x = round == 2   ? WideFloats(n, rng, 15.0)
                                       : round == 3 ? WideFloats(n, rng, 38.5)
                                                    : Samples(n, rng);
                if (round == 4) {
                    x[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)] = 3e38f;
                }
                ExpectSameBits(x, v.transform, reference::HartleyTransform, Where(v, n, "round", round));
            }
        }
    }
}

// Many buffers per size whose entries mix samples scaled by 2^-60 to 2^60, so
// that every width of butterfly group and every lane meets every kind of value.
TEST(FastPath, TransformMatchesTheRuleOverManyRandomBuffers) {
    for (const Variant& v : Variants()) {
        std::mt19937 rng(6);
        std::uniform_int_distribution<int> exponent(-60, 60);
        for (std::size_t n : kSizes) {
            for (int round = 0; round < 12; ++round) {
                std::vector<float> x = Samples(n, rng);
                for (float& value : x) {
                    value = std::ldexp(value, exponent(rng));
                }
                ExpectSameBits(x, v.transform, reference::HartleyTransform, Where(v, n, "random round", round));
            }
        }
    }
}

TEST(FastPath, WholeSpectrumPathMatchesTheRuleBitForBit) {
    for (const Variant& v : Variants()) {
        std::mt19937 rng(3);
        for (std::size_t n : kSizes) {
            for (int32_t window : kWindows) {
                ExpectSameBits(
                    Samples(n, rng),
                    [&](std::span<float> x) {
                        v.window(x, window);
                        v.transform(x);
                        v.levels(x);
                    },
                    [&](std::span<float> x) {
                        reference::ApplyWindow(x, window);
                        reference::HartleyTransform(x);
                        reference::ComputeLevels(x);
                    },
                    Where(v, n, "window", window));
            }
        }
    }
}

TEST(FastPath, LevelsMatchTheRuleBitForBitOverEveryMagnitude) {
    for (const Variant& v : Variants()) {
        std::mt19937 rng(4);
        const float special[] = {0.0f,     -0.0f,     1e-45f, -1e-45f,       1e-38f, 3.4e38f, -3.4e38f,
                                 INFINITY, -INFINITY, NAN,    32767.0f * 32, 1.0f,   -1.0f,   16.0f};
        for (std::size_t n : {4u, 16u, 64u, 1024u, 16384u, 6u, 100u, 300u}) {
            std::vector<float> x = WideFloats(n, rng);
            for (std::size_t i = 0; i < n && i < std::size(special) * 2; ++i) {
                x[i] = special[i % std::size(special)];
            }
            std::shuffle(x.begin(), x.end(), rng);
            ExpectSameBits(x, v.levels, reference::ComputeLevels, Where(v, n, "levels", 0));
        }
    }
}

// Coefficient pairs (P, Q) whose h = (P + Q) / N or l = (P - Q) / N lies at
// the edges of single precision: zero, the smallest normal float and its
// neighbours, subnormal, a float sum that overflows although the quotient
// does not, infinity and NaN.
TEST(FastPath, LevelsMatchTheRuleAtTheEdgesOfSinglePrecision) {
    const float smallest = std::numeric_limits<float>::min();
    const float below = std::nextafter(smallest, 0.0f);
    const float above = std::nextafter(smallest, 1.0f);
    for (const Variant& v : Variants()) {
        for (std::size_t n : {64u, 1024u}) {
            const float scale = static_cast<float>(n);
            const std::pair<float, float> pairs[] = {
                {1000.0f, -1000.0f},  // h = 0
                {-0.0f, -0.0f},
                {smallest * scale, 0.0f},
                {below * scale, 0.0f},
                {above * scale, 0.0f},
                {smallest * scale, 1e-30f},
                {3e-40f, 2e-41f},  // subnormal samples
                {1e-44f, 1.0f},
                {3e38f, 3e38f},  // the float sum overflows
                {3e38f, -3e38f},
                {INFINITY, 1.0f},
                {NAN, 1.0f},
                {1.0f, 1.0f + 1e-7f},
            };
            std::mt19937 rng(5);
            std::vector<float> x = Samples(n, rng);
            for (std::size_t k = 1; k < n / 2; ++k) {
                const auto& [p, q] = pairs[k % std::size(pairs)];
                x[k] = p;
                x[n - k] = q;
            }
            ExpectSameBits(x, v.levels, reference::ComputeLevels, Where(v, n, "edges", 0));
        }
    }
}

}  // namespace
}  // namespace spectrel2
