#include "spectrel2/analysis.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/lanes.hpp"

namespace spectrel2 {

namespace {

using analysis::Doubles;
using analysis::Floats;
using analysis::Ints;
using analysis::kLanes;

// Full scale of a 16-bit sample: 0 dB.
constexpr double kFullScale = 32767.0;
// The level of a bin whose power is exactly zero.
constexpr float kSilenceLevel = -200.0f;

// The level of a squared amplitude, exactly as stored: the reference for
// every bin that the fast estimate below cannot settle.
float ExactLevel(float power) {
    if (power == 0.0f) {
        return kSilenceLevel;
    }
    return static_cast<float>(20.0 * std::log10(std::sqrt(static_cast<double>(power)) / kFullScale));
}

// The fast estimate. level = 10 log10(m) - 20 log10(32767), with
// m = 2^e * f, f in [sqrt(1/2), sqrt(2)] and ln f = 2 atanh(s), s = (f-1)/(f+1),
// |s| <= 0.1716: eight terms of the series leave an error below 1e-13 dB, and
// the double evaluation adds a few 1e-14 dB at most.
constexpr double kTwentyOverLn10 = 8.685889638065037;
constexpr double kTenLog10Of2 = 3.010299956639812;
constexpr double kFullScaleDb = 90.30873362283398;
constexpr uint32_t kMantissaMask = 0x007FFFFF;
constexpr uint32_t kOneExponent = 0x3F800000;   // f in [1, 2)
constexpr uint32_t kHalfExponent = 0x3F000000;  // f in [1/2, 1)
constexpr uint32_t kSqrt2Mantissa = 0x003504F3;  // mantissa of single(sqrt 2)
constexpr int kExponentBias = 127;

// How far the exact level can lie from the estimate: the estimate's error
// (about 1e-13 dB) plus the exact expression's own roundings (square root,
// division, a few ulps of log10 and the product, together under 4e-13 dB),
// with a wide margin. Where the single-precision roundings of estimate - bound
// and estimate + bound agree, the exact level rounds to that same value, so
// storing it is bit for bit the exact result; elsewhere the exact expression
// runs.
constexpr double kEstimateBound = 0x1p-36;

using Words = uint32_t __attribute__((vector_size(16)));
using IntPair = int32_t __attribute__((vector_size(8)));

// Estimates of the levels of four powers, and which lanes hold a positive,
// finite, normal power (only those have an estimate).
Floats EstimateLevels(Floats power, Ints& normal) {
    Words bits;
    std::memcpy(&bits, &power, sizeof bits);
    const Words exponentField = bits >> 23;  // sign bit included: set only for NaN
    normal = (exponentField - 1u) < 254u;
    const Words mantissa = bits & kMantissaMask;
    const Ints above = mantissa > kSqrt2Mantissa;  // -1 where f > sqrt 2: halve f
    const Words fBits = mantissa | (reinterpret_cast<const Words&>(above) & kHalfExponent) |
                        (~reinterpret_cast<const Words&>(above) & kOneExponent);
    Floats f;
    std::memcpy(&f, &fBits, sizeof f);
    const Ints exponent = reinterpret_cast<const Ints&>(exponentField) - kExponentBias - above;
    const Doubles e = {__builtin_convertvector(__builtin_shufflevector(exponent, exponent, 0, 1), analysis::DoublePair),
                       __builtin_convertvector(__builtin_shufflevector(exponent, exponent, 2, 3), analysis::DoublePair)};

    const Doubles one = analysis::Broadcast(1.0);
    const Doubles u = analysis::Widen(f);
    const Doubles s = (u - one) / (u + one);
    const Doubles z = s * s;
    // 1 + z/3 + z^2/5 + ... + z^7/15, by Horner's rule.
    Doubles series = analysis::Broadcast(1.0 / 15.0) * z + analysis::Broadcast(1.0 / 13.0);
    series = series * z + analysis::Broadcast(1.0 / 11.0);
    series = series * z + analysis::Broadcast(1.0 / 9.0);
    series = series * z + analysis::Broadcast(1.0 / 7.0);
    series = series * z + analysis::Broadcast(1.0 / 5.0);
    series = series * z + analysis::Broadcast(1.0 / 3.0);
    series = series * z + one;
    const Doubles estimate = s * series * analysis::Broadcast(kTwentyOverLn10) +
                             e * analysis::Broadcast(kTenLog10Of2) - analysis::Broadcast(kFullScaleDb);
    const Floats low = analysis::Narrow(estimate - analysis::Broadcast(kEstimateBound));
    const Floats high = analysis::Narrow(estimate + analysis::Broadcast(kEstimateBound));
    normal &= (low == high);
    return low;
}

bool AllLanes(Ints mask) {
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
}

}  // namespace

void ComputeLevels(std::span<float> buffer) {
    const std::size_t size = buffer.size();
    float* x = buffer.data();
    const double n = static_cast<double>(size);
    // Dividing by a power of two is exact, and so is multiplying by its reciprocal.
    const bool powerOfTwo = std::has_single_bit(size);
    const Doubles reciprocal = analysis::Broadcast(powerOfTwo ? 1.0 / n : 0.0);
    const Doubles divisor = analysis::Broadcast(n);
    std::size_t k = 1;
    for (; k + kLanes <= size / 2; k += kLanes) {
        // Bins k..k+3 pair with N-k..N-k-3, which lie above N/2: never written here.
        const Doubles p = analysis::Widen(analysis::LoadFloats(x + k));
        const Doubles q = analysis::Widen(analysis::Reversed(analysis::LoadFloats(x + size - k - (kLanes - 1))));
        const Doubles h = analysis::Widen(analysis::Narrow(powerOfTwo ? (p + q) * reciprocal : (p + q) / divisor));
        const Doubles l = analysis::Widen(analysis::Narrow(powerOfTwo ? (p - q) * reciprocal : (p - q) / divisor));
        const Floats power = analysis::Narrow(h * h + l * l);
        Ints settled;
        const Floats level = EstimateLevels(power, settled);
        analysis::StoreFloats(x + k, level);
        if (!AllLanes(settled)) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                if (settled[j] == 0) {
                    x[k + j] = ExactLevel(power[j]);
                }
            }
        }
    }
    for (; k < size / 2; ++k) {
        const double p = x[k];
        const double q = x[size - k];
        const double h = static_cast<float>((p + q) / n);
        const double l = static_cast<float>((p - q) / n);
        x[k] = ExactLevel(static_cast<float>(h * h + l * l));
    }
}

}  // namespace spectrel2
