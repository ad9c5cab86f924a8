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

// The fast estimate. level = 10 log10(m) - 20 log10(32767), with m = 2^e * f,
// f in [1, 2): ln f = ln c + ln(1 + r), c the centre of f's 1/256 interval
// (from a table), r = f / c - 1, |r| < 2^-9, and ln(1 + r) to the r^4 term:
// an error below 1e-14 dB, plus a few 1e-14 dB from the double evaluation.
constexpr double kTenOverLn10 = 4.342944819032518;
constexpr double kTenLog10Of2 = 3.010299956639812;
constexpr double kFullScaleDb = 90.30873362283398;
constexpr uint32_t kMantissaMask = 0x007FFFFF;
constexpr uint32_t kOneExponent = 0x3F800000;  // f in [1, 2)
constexpr int kExponentBias = 127;
constexpr int kIntervalBits = 8;
constexpr std::size_t kIntervals = std::size_t{1} << kIntervalBits;

// How far the exact level can lie from the estimate: the estimate's error
// (under 1e-13 dB) plus the exact expression's own roundings (square root,
// division, a few ulps of log10 and the product, together under 4e-13 dB),
// with a wide margin. Where the single-precision roundings of estimate - bound
// and estimate + bound agree, the exact level rounds to that same value, so
// storing it is bit for bit the exact result; elsewhere the exact expression
// runs.
constexpr double kEstimateBound = 0x1p-36;

struct LogTable {
    double reciprocal[kIntervals];  // 1 / c
    double logCentre[kIntervals];   // ln c, as -ln(1 / c) for that very reciprocal
};

const LogTable& Logarithms() {
    static const LogTable table = [] {
        LogTable t{};
        for (std::size_t j = 0; j < kIntervals; ++j) {
            const double centre = 1.0 + (static_cast<double>(j) + 0.5) / static_cast<double>(kIntervals);
            t.reciprocal[j] = 1.0 / centre;
            t.logCentre[j] = -std::log(t.reciprocal[j]);
        }
        return t;
    }();
    return table;
}

using Words = uint32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Doubles Widen(Ints v) {
    return {__builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), analysis::DoublePair),
            __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), analysis::DoublePair)};
}

// Estimates of the levels of four powers. `settled` keeps the lanes that hold
// a positive, finite, normal power whose estimate is certain to round like
// the exact level.
[[gnu::always_inline]] inline Floats EstimateLevels(Floats power, const LogTable& logs, Ints& settled) {
    Words bits;
    std::memcpy(&bits, &power, sizeof bits);
    const Words exponentField = bits >> 23;  // sign bit included: set only for NaN
    settled = (exponentField - 1u) < 254u;
    const Words fBits = (bits & kMantissaMask) | kOneExponent;
    Floats f;
    std::memcpy(&f, &fBits, sizeof f);
    const Words interval = (bits & kMantissaMask) >> (23 - kIntervalBits);
    const Doubles reciprocal = {
        analysis::DoublePair{logs.reciprocal[interval[0]], logs.reciprocal[interval[1]]},
        analysis::DoublePair{logs.reciprocal[interval[2]], logs.reciprocal[interval[3]]}};
    const Doubles logCentre = {analysis::DoublePair{logs.logCentre[interval[0]], logs.logCentre[interval[1]]},
                               analysis::DoublePair{logs.logCentre[interval[2]], logs.logCentre[interval[3]]}};
    const Doubles e = Widen(reinterpret_cast<const Ints&>(exponentField) - kExponentBias);

    const Doubles r = analysis::Widen(f) * reciprocal - analysis::Broadcast(1.0);
    // ln(1 + r) = r - r^2/2 + r^3/3 - r^4/4, by Horner's rule.
    Doubles series = analysis::Broadcast(-0.25) * r + analysis::Broadcast(1.0 / 3.0);
    series = series * r + analysis::Broadcast(-0.5);
    series = series * r + analysis::Broadcast(1.0);
    const Doubles logF = logCentre + series * r;
    const Doubles estimate = logF * analysis::Broadcast(kTenOverLn10) + e * analysis::Broadcast(kTenLog10Of2) -
                             analysis::Broadcast(kFullScaleDb);
    const Floats low = analysis::Narrow(estimate - analysis::Broadcast(kEstimateBound));
    const Floats high = analysis::Narrow(estimate + analysis::Broadcast(kEstimateBound));
    settled &= (low == high);
    return low;
}

bool AllLanes(Ints mask) {
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
}

}  // namespace

void ComputeLevels(std::span<float> buffer) {
    const std::size_t size = buffer.size();
    float* x = buffer.data();
    const std::size_t half = size / 2;
    const double n = static_cast<double>(size);
    // First the squared amplitudes, stored in place of P: bin k is the only
    // reader of x[k], and its partner x[N-k] lies above N/2, never written.
    // Dividing by a power of two is exact, and so is multiplying by its reciprocal.
    const bool powerOfTwo = std::has_single_bit(size);
    const Doubles reciprocal = analysis::Broadcast(powerOfTwo ? 1.0 / n : 0.0);
    const Doubles divisor = analysis::Broadcast(n);
    std::size_t k = 1;
    for (; k + kLanes <= half; k += kLanes) {
        const Doubles p = analysis::Widen(analysis::LoadFloats(x + k));
        const Doubles q = analysis::Widen(analysis::Reversed(analysis::LoadFloats(x + size - k - (kLanes - 1))));
        const Doubles h = analysis::Widen(analysis::Narrow(powerOfTwo ? (p + q) * reciprocal : (p + q) / divisor));
        const Doubles l = analysis::Widen(analysis::Narrow(powerOfTwo ? (p - q) * reciprocal : (p - q) / divisor));
        analysis::StoreFloats(x + k, analysis::Narrow(h * h + l * l));
    }
    for (; k < half; ++k) {
        const double p = x[k];
        const double q = x[size - k];
        const double h = static_cast<float>((p + q) / n);
        const double l = static_cast<float>((p - q) / n);
        x[k] = static_cast<float>(h * h + l * l);
    }

    // Then the levels, eight bins per step: two independent estimates keep the
    // arithmetic units busy through each one's long chain.
    const LogTable& logs = Logarithms();
    const auto settle = [x](std::size_t first, Floats power, Floats level, Ints settled) {
        analysis::StoreFloats(x + first, level);
        if (!AllLanes(settled)) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                if (settled[j] == 0) {
                    x[first + j] = ExactLevel(power[j]);
                }
            }
        }
    };
    k = 1;
    for (; k + 2 * kLanes <= half; k += 2 * kLanes) {
        const Floats power0 = analysis::LoadFloats(x + k);
        const Floats power1 = analysis::LoadFloats(x + k + kLanes);
        Ints settled0, settled1;
        const Floats level0 = EstimateLevels(power0, logs, settled0);
        const Floats level1 = EstimateLevels(power1, logs, settled1);
        settle(k, power0, level0, settled0);
        settle(k + kLanes, power1, level1, settled1);
    }
    for (; k < half; ++k) {
        x[k] = ExactLevel(x[k]);
    }
}

}  // namespace spectrel2
