#include "spectrel2/analysis.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "analysis/analysis_tables.hpp"
#include "analysis/lanes.hpp"

// The transform runs in one of two ways with identical results:
// - lanes: four butterflies at a time (neighbouring twiddle indices, or the
//   same index in four neighbouring blocks). Sum-differences run in single
//   precision: a sum or difference of two floats, formed in double and rounded
//   to single, equals the single-precision sum or difference (double carries
//   more than twice the bits), and 2 x[b] is exact as long as it cannot
//   overflow, which the input bound below guarantees. Rotations and the sqrt 2
//   products need the double evaluation and get it, lane by lane.
// - direct: the plain rule, element by element in double, for sizes without
//   tables and for inputs too large (or not finite) for the lanes.

namespace spectrel2 {

namespace {

using analysis::Doubles;
using analysis::Floats;
using analysis::kLanes;

constexpr double kSqrt2 = 1.4142135623730951;

bool IsPowerOfFour(std::size_t n) {
    // A power of two is a power of four when its single bit sits at an even position.
    return n >= 4 && (n & (n - 1)) == 0 && (std::countr_zero(n) % 2) == 0;
}

// Butterfly arithmetic on one value (float, twiddles double) or on four lanes
// (Floats, twiddles Doubles).
inline void SumDifference(float& a, float& b) {
    const float s = a + b;
    b = s - (b + b);
    a = s;
}

inline void SumDifference(Floats& a, Floats& b) {
    const Floats s = a + b;
    b = s - (b + b);
    a = s;
}

// (a, b) <- (p a + r b, r a - p b), both from the old values.
inline void Rotate(float& a, float& b, double p, double r) {
    const double olda = a;
    const double oldb = b;
    a = static_cast<float>(p * olda + r * oldb);
    b = static_cast<float>(r * olda - p * oldb);
}

inline void Rotate(Floats& a, Floats& b, Doubles p, Doubles r) {
    const Doubles olda = analysis::Widen(a);
    const Doubles oldb = analysis::Widen(b);
    a = analysis::Narrow(p * olda + r * oldb);
    b = analysis::Narrow(r * olda - p * oldb);
}

inline float TimesSqrt2(float v) {
    return static_cast<float>(static_cast<double>(v) * kSqrt2);
}

inline Floats TimesSqrt2(Floats v) {
    return analysis::Narrow(analysis::Widen(v) * analysis::Broadcast(kSqrt2));
}

// The two butterflies of a block without twiddles: a* at offset 0, b* at the
// odd eighth e, each as the entries at 0, q, h and t from there.
template <typename V>
inline void PlainButterflies(V& a0, V& aq, V& ah, V& at, V& b0, V& bq, V& bh, V& bt, bool oddEighth) {
    SumDifference(a0, aq);
    SumDifference(ah, at);
    SumDifference(a0, ah);
    SumDifference(aq, at);
    if (oddEighth) {
        SumDifference(b0, bq);
        bh = TimesSqrt2(bh);
        bt = TimesSqrt2(bt);
        SumDifference(b0, bh);
        SumDifference(bq, bt);
    }
}

// The butterfly of twiddle index i: f* at offset i, g* at the mirror q - i.
template <typename V, typename W>
inline void TwiddleButterfly(V& f0, V& fq, V& fh, V& ft, V& g0, V& gq, V& gh, V& gt, W c1, W s1, W c2, W s2) {
    Rotate(fq, gq, c2, s2);
    SumDifference(f0, fq);
    SumDifference(g0, gq);
    Rotate(ft, gt, c2, s2);
    SumDifference(fh, ft);
    SumDifference(gh, gt);
    Rotate(fh, gt, c1, s1);
    SumDifference(f0, fh);
    SumDifference(gq, gt);
    Rotate(gh, ft, s1, c1);
    SumDifference(fq, ft);
    SumDifference(g0, gh);
}

void BitReverse(float* x, std::size_t n) {
    std::size_t k = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // Advance k as a counter whose carry runs from the top bit down.
        std::size_t bit = n / 2;
        k ^= bit;
        while ((k & bit) == 0 && bit > 1) {
            bit /= 2;
            k ^= bit;
        }
        if (i > k) {
            std::swap(x[i], x[k]);
        }
    }
}

// Stage L = 4 over four blocks at a time: a 4 x 4 transpose puts each block
// position in its own vector, one lane per block.
void FirstStage(float* x, std::size_t n) {
    std::size_t f = 0;
    for (; f + 4 * kLanes <= n; f += 4 * kLanes) {
        Floats p0 = analysis::GatherFloats(x + f, 4);
        Floats p1 = analysis::GatherFloats(x + f + 1, 4);
        Floats p2 = analysis::GatherFloats(x + f + 2, 4);
        Floats p3 = analysis::GatherFloats(x + f + 3, 4);
        Floats unused{};
        PlainButterflies(p0, p1, p2, p3, unused, unused, unused, unused, false);
        analysis::ScatterFloats(x + f, 4, p0);
        analysis::ScatterFloats(x + f + 1, 4, p1);
        analysis::ScatterFloats(x + f + 2, 4, p2);
        analysis::ScatterFloats(x + f + 3, 4, p3);
    }
    for (; f < n; f += 4) {
        float unused = 0.0f;
        PlainButterflies(x[f], x[f + 1], x[f + 2], x[f + 3], unused, unused, unused, unused, false);
    }
}

// The part of each block of a stage that does not run along twiddle indices:
// the plain butterflies and twiddle indices 1 to `firstLaneIndex` - 1, the same
// index of four blocks per step where there are four blocks.
void BlockwiseButterflies(float* x, std::size_t n, std::size_t len, std::size_t firstLaneIndex,
                          const analysis::StageTwiddles& tw) {
    const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
    std::size_t block = 0;
    for (; block + kLanes * len <= n; block += kLanes * len) {
        float* a = x + block;
        float* b = a + e;
        Floats a0 = analysis::GatherFloats(a, len), aq = analysis::GatherFloats(a + q, len);
        Floats ah = analysis::GatherFloats(a + h, len), at = analysis::GatherFloats(a + t, len);
        Floats b0 = analysis::GatherFloats(b, len), bq = analysis::GatherFloats(b + q, len);
        Floats bh = analysis::GatherFloats(b + h, len), bt = analysis::GatherFloats(b + t, len);
        PlainButterflies(a0, aq, ah, at, b0, bq, bh, bt, true);
        analysis::ScatterFloats(a, len, a0);
        analysis::ScatterFloats(a + q, len, aq);
        analysis::ScatterFloats(a + h, len, ah);
        analysis::ScatterFloats(a + t, len, at);
        analysis::ScatterFloats(b, len, b0);
        analysis::ScatterFloats(b + q, len, bq);
        analysis::ScatterFloats(b + h, len, bh);
        analysis::ScatterFloats(b + t, len, bt);
        for (std::size_t i = 1; i < firstLaneIndex; ++i) {
            float* f = x + block + i;
            float* g = x + block + q - i;
            Floats f0 = analysis::GatherFloats(f, len), fq = analysis::GatherFloats(f + q, len);
            Floats fh = analysis::GatherFloats(f + h, len), ft = analysis::GatherFloats(f + t, len);
            Floats g0 = analysis::GatherFloats(g, len), gq = analysis::GatherFloats(g + q, len);
            Floats gh = analysis::GatherFloats(g + h, len), gt = analysis::GatherFloats(g + t, len);
            TwiddleButterfly(f0, fq, fh, ft, g0, gq, gh, gt, analysis::Broadcast(tw.c1[i]),
                             analysis::Broadcast(tw.s1[i]), analysis::Broadcast(tw.c2[i]),
                             analysis::Broadcast(tw.s2[i]));
            analysis::ScatterFloats(f, len, f0);
            analysis::ScatterFloats(f + q, len, fq);
            analysis::ScatterFloats(f + h, len, fh);
            analysis::ScatterFloats(f + t, len, ft);
            analysis::ScatterFloats(g, len, g0);
            analysis::ScatterFloats(g + q, len, gq);
            analysis::ScatterFloats(g + h, len, gh);
            analysis::ScatterFloats(g + t, len, gt);
        }
    }
    for (; block < n; block += len) {
        float* a = x + block;
        float* b = a + e;
        PlainButterflies(a[0], a[q], a[h], a[t], b[0], b[q], b[h], b[t], true);
        for (std::size_t i = 1; i < firstLaneIndex; ++i) {
            float* f = x + block + i;
            float* g = x + block + q - i;
            TwiddleButterfly(f[0], f[q], f[h], f[t], g[0], g[q], g[h], g[t], tw.c1[i], tw.s1[i], tw.c2[i], tw.s2[i]);
        }
    }
}

// Twiddle indices from `firstLaneIndex` to e - 1, four neighbouring indices at
// a time: their mirrors are four neighbours walking downwards.
void LaneButterflies(float* x, std::size_t n, std::size_t len, std::size_t firstLaneIndex,
                     const analysis::StageTwiddles& tw) {
    const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
    for (std::size_t block = 0; block < n; block += len) {
        for (std::size_t i = firstLaneIndex; i < e; i += kLanes) {
            float* f = x + block + i;
            float* g = x + block + q - i - (kLanes - 1);  // lowest of the four mirrors
            Floats f0 = analysis::LoadFloats(f), fq = analysis::LoadFloats(f + q);
            Floats fh = analysis::LoadFloats(f + h), ft = analysis::LoadFloats(f + t);
            Floats g0 = analysis::Reversed(analysis::LoadFloats(g));
            Floats gq = analysis::Reversed(analysis::LoadFloats(g + q));
            Floats gh = analysis::Reversed(analysis::LoadFloats(g + h));
            Floats gt = analysis::Reversed(analysis::LoadFloats(g + t));
            TwiddleButterfly(f0, fq, fh, ft, g0, gq, gh, gt, analysis::LoadDoubles(tw.c1 + i),
                             analysis::LoadDoubles(tw.s1 + i), analysis::LoadDoubles(tw.c2 + i),
                             analysis::LoadDoubles(tw.s2 + i));
            analysis::StoreFloats(f, f0);
            analysis::StoreFloats(f + q, fq);
            analysis::StoreFloats(f + h, fh);
            analysis::StoreFloats(f + t, ft);
            analysis::StoreFloats(g, analysis::Reversed(g0));
            analysis::StoreFloats(g + q, analysis::Reversed(gq));
            analysis::StoreFloats(g + h, analysis::Reversed(gh));
            analysis::StoreFloats(g + t, analysis::Reversed(gt));
        }
    }
}

void TransformInLanes(float* x, std::size_t n, const analysis::TwiddleTable& twiddles) {
    FirstStage(x, n);
    std::size_t stage = 0;
    for (std::size_t len = 16; len <= n; len *= 4, ++stage) {
        const std::size_t e = len / 8;
        const analysis::StageTwiddles tw = twiddles.Stage(stage, e);
        // e - 1 twiddle indices: the first (e - 1) % 4 blockwise, the rest in lanes.
        const std::size_t firstLaneIndex = 1 + (e - 1) % kLanes;
        BlockwiseButterflies(x, n, len, firstLaneIndex, tw);
        LaneButterflies(x, n, len, firstLaneIndex, tw);
    }
}

// The rule as written, one element at a time in double.
void ExactSumDifference(float& a, float& b) {
    const float s = static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
    a = s;
    b = static_cast<float>(static_cast<double>(s) - 2.0 * static_cast<double>(b));
}

void TransformDirect(float* x, std::size_t n) {
    for (std::size_t len = 4; len <= n; len *= 4) {
        const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
        for (std::size_t f = 0; f < n; f += len) {
            ExactSumDifference(x[f], x[f + q]);
            ExactSumDifference(x[f + h], x[f + t]);
            ExactSumDifference(x[f], x[f + h]);
            ExactSumDifference(x[f + q], x[f + t]);
            if (len > 4) {
                const std::size_t g = f + e;
                ExactSumDifference(x[g], x[g + q]);
                x[g + h] = TimesSqrt2(x[g + h]);
                x[g + t] = TimesSqrt2(x[g + t]);
                ExactSumDifference(x[g], x[g + h]);
                ExactSumDifference(x[g + q], x[g + t]);
            }
        }
        for (std::size_t i = 1; i < e; ++i) {
            float c1, s1, c2, s2;
            analysis::ComputeTwiddles(n, len, i, c1, s1, c2, s2);
            for (std::size_t f = i; f < n; f += len) {
                const std::size_t g = f + q - 2 * i;
                Rotate(x[f + q], x[g + q], c2, s2);
                ExactSumDifference(x[f], x[f + q]);
                ExactSumDifference(x[g], x[g + q]);
                Rotate(x[f + t], x[g + t], c2, s2);
                ExactSumDifference(x[f + h], x[f + t]);
                ExactSumDifference(x[g + h], x[g + t]);
                Rotate(x[f + h], x[g + t], c1, s1);
                ExactSumDifference(x[f], x[f + h]);
                ExactSumDifference(x[g + q], x[g + t]);
                Rotate(x[g + h], x[f + t], s1, c1);
                ExactSumDifference(x[f + q], x[f + t]);
                ExactSumDifference(x[g], x[g + h]);
            }
        }
    }
}

// Whether every intermediate value stays far below the single-precision
// range: a stage grows magnitudes by less than 16, and a sum-difference
// doubles one of its inputs once more. False for NaN and infinity.
bool FitsLanes(const float* x, std::size_t n) {
    int stages = 0;
    for (std::size_t len = 4; len <= n; len *= 4) {
        ++stages;
    }
    const float bound = std::ldexp(1.0f, 120 - 4 * stages);
    analysis::Ints below = ~analysis::Ints{};
    for (std::size_t i = 0; i + kLanes <= n; i += kLanes) {
        const Floats v = analysis::LoadFloats(x + i);
        // False for NaN as well as for large values.
        below &= (v < bound) & (v > -bound);
    }
    bool fits = true;
    for (std::size_t j = 0; j < kLanes; ++j) {
        fits = fits && below[j] != 0;
    }
    return fits;
}

}  // namespace

void HartleyTransform(std::span<float> buffer) {
    const std::size_t n = buffer.size();
    assert(IsPowerOfFour(n) && "the Hartley transform needs a power of four of at least 4");
    if (!IsPowerOfFour(n)) {
        return;  // release builds leave an unusable buffer untouched
    }
    float* x = buffer.data();
    BitReverse(x, n);
    const analysis::TwiddleTable* twiddles = analysis::TwiddlesFor(n);
    if (twiddles != nullptr && FitsLanes(x, n)) {
        TransformInLanes(x, n, *twiddles);
    } else {
        TransformDirect(x, n);
    }
}

}  // namespace spectrel2
