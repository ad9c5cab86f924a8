#include "spectrel2/analysis.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "analysis/analysis_tables.hpp"
#include "analysis/lanes.hpp"

// The transform runs in one of two ways with identical results:
// - lanes: four butterflies at a time (neighbouring twiddle indices, or the
//   same index in four neighbouring blocks, transposed into lanes). Sum-differences run in single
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
[[gnu::always_inline]] inline void SumDifference(float& a, float& b) {
    const float s = a + b;
    b = s - (b + b);
    a = s;
}

[[gnu::always_inline]] inline void SumDifference(Floats& a, Floats& b) {
    const Floats s = a + b;
    b = s - (b + b);
    a = s;
}

// (a, b) <- (p a + r b, r a - p b), both from the old values.
[[gnu::always_inline]] inline void Rotate(float& a, float& b, double p, double r) {
    const double olda = a;
    const double oldb = b;
    a = static_cast<float>(p * olda + r * oldb);
    b = static_cast<float>(r * olda - p * oldb);
}

[[gnu::always_inline]] inline void Rotate(Floats& a, Floats& b, Doubles p, Doubles r) {
    const Doubles olda = analysis::Widen(a);
    const Doubles oldb = analysis::Widen(b);
    a = analysis::Narrow(p * olda + r * oldb);
    b = analysis::Narrow(r * olda - p * oldb);
}

[[gnu::always_inline]] inline float TimesSqrt2(float v) {
    return static_cast<float>(static_cast<double>(v) * kSqrt2);
}

[[gnu::always_inline]] inline Floats TimesSqrt2(Floats v) {
    return analysis::Narrow(analysis::Widen(v) * analysis::Broadcast(kSqrt2));
}

// The two butterflies of a block without twiddles: a* at offset 0, b* at the
// odd eighth e, each as the entries at 0, q, h and t from there.
template <typename V>
[[gnu::always_inline]] inline void PlainButterflies(V& a0, V& aq, V& ah, V& at, V& b0, V& bq, V& bh, V& bt, bool oddEighth) {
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
[[gnu::always_inline]] inline void TwiddleButterfly(V& f0, V& fq, V& fh, V& ft, V& g0, V& gq, V& gh, V& gt, W c1, W s1, W c2, W s2) {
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

// v[j] holds entries j of four blocks `stride` apart, one lane per block: a
// 4 x 4 transpose of four rows.
[[gnu::always_inline]] inline void LoadAcross(const float* p, std::size_t stride, Floats v[4]) {
    const Floats r0 = analysis::LoadFloats(p);
    const Floats r1 = analysis::LoadFloats(p + stride);
    const Floats r2 = analysis::LoadFloats(p + 2 * stride);
    const Floats r3 = analysis::LoadFloats(p + 3 * stride);
    const Floats t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Floats t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Floats t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Floats t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

[[gnu::always_inline]] inline void StoreAcross(float* p, std::size_t stride, const Floats v[4]) {
    const Floats t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
    const Floats t1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
    const Floats t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
    const Floats t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
    analysis::StoreFloats(p, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    analysis::StoreFloats(p + stride, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    analysis::StoreFloats(p + 2 * stride, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    analysis::StoreFloats(p + 3 * stride, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
}

template <typename W>
W Twiddle(const double* run, std::size_t i);

template <>
[[gnu::always_inline]] inline double Twiddle<double>(const double* run, std::size_t i) {
    return run[i];
}

template <>
[[gnu::always_inline]] inline Doubles Twiddle<Doubles>(const double* run, std::size_t i) {
    return analysis::Broadcast(run[i]);
}

// The stages L = 4 and L = 16 together, on four blocks of 16 at a time
// (n >= 64): a[Q][j] holds block position 4Q + j of the four blocks.
void FirstTwoStages(float* x, std::size_t n, const analysis::StageTwiddles& tw) {
    for (std::size_t base = 0; base < n; base += 4 * 16) {
        Floats a[4][4];
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            LoadAcross(x + base + 4 * quarter, 16, a[quarter]);
        }
        for (auto& four : a) {
            Floats unused{};
            PlainButterflies(four[0], four[1], four[2], four[3], unused, unused, unused, unused, false);
        }
        PlainButterflies(a[0][0], a[1][0], a[2][0], a[3][0], a[0][2], a[1][2], a[2][2], a[3][2], true);
        TwiddleButterfly(a[0][1], a[1][1], a[2][1], a[3][1], a[0][3], a[1][3], a[2][3], a[3][3],
                         Twiddle<Doubles>(tw.c1, 1), Twiddle<Doubles>(tw.s1, 1), Twiddle<Doubles>(tw.c2, 1),
                         Twiddle<Doubles>(tw.s2, 1));
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            StoreAcross(x + base + 4 * quarter, 16, a[quarter]);
        }
    }
}

// The butterflies of a stage L >= 64 that do not run along twiddle indices:
// the two plain ones and twiddle indices 1 to 3. Four blocks at a time where
// there are four; lo, mid and hi hold each quarter's positions 0 to 3, e to
// e + 3 and q - 4 to q - 1 (some only pass through unchanged).
void BlockwiseButterflies(float* x, std::size_t n, std::size_t len, const analysis::StageTwiddles& tw) {
    const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
    constexpr std::size_t kBlockwiseIndices = 4;  // twiddle indices below this run here
    if (n / len >= kLanes) {
        for (std::size_t base = 0; base < n; base += kLanes * len) {
            Floats lo[4][4], mid[4][4], hi[4][4];
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                const float* p = x + base + quarter * q;
                LoadAcross(p, len, lo[quarter]);
                LoadAcross(p + e, len, mid[quarter]);
                LoadAcross(p + q - 4, len, hi[quarter]);
            }
            PlainButterflies(lo[0][0], lo[1][0], lo[2][0], lo[3][0], mid[0][0], mid[1][0], mid[2][0], mid[3][0],
                             true);
            for (std::size_t i = 1; i < kBlockwiseIndices; ++i) {
                TwiddleButterfly(lo[0][i], lo[1][i], lo[2][i], lo[3][i], hi[0][4 - i], hi[1][4 - i], hi[2][4 - i],
                                 hi[3][4 - i], Twiddle<Doubles>(tw.c1, i), Twiddle<Doubles>(tw.s1, i),
                                 Twiddle<Doubles>(tw.c2, i), Twiddle<Doubles>(tw.s2, i));
            }
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                float* p = x + base + quarter * q;
                StoreAcross(p, len, lo[quarter]);
                StoreAcross(p + e, len, mid[quarter]);
                StoreAcross(p + q - 4, len, hi[quarter]);
            }
        }
        return;
    }
    for (std::size_t block = 0; block < n; block += len) {
        float* a = x + block;
        float* b = a + e;
        PlainButterflies(a[0], a[q], a[h], a[t], b[0], b[q], b[h], b[t], true);
        for (std::size_t i = 1; i < kBlockwiseIndices; ++i) {
            float* f = x + block + i;
            float* g = x + block + q - i;
            TwiddleButterfly(f[0], f[q], f[h], f[t], g[0], g[q], g[h], g[t], Twiddle<double>(tw.c1, i),
                             Twiddle<double>(tw.s1, i), Twiddle<double>(tw.c2, i), Twiddle<double>(tw.s2, i));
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

// n >= 64.
void TransformInLanes(float* x, std::size_t n, const analysis::TransformTable& table) {
    FirstTwoStages(x, n, table.Stage(0, 2));
    std::size_t stage = 1;
    for (std::size_t len = 64; len <= n; len *= 4, ++stage) {
        const analysis::StageTwiddles tw = table.Stage(stage, len / 8);
        BlockwiseButterflies(x, n, len, tw);
        // Twiddle indices 4 to e - 1: a multiple of four of them.
        LaneButterflies(x, n, len, 4, tw);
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
    const analysis::TransformTable* table = analysis::TransformTableFor(n);
    if (table != nullptr) {
        const uint16_t* swaps = table->swaps.data();
        for (std::size_t j = 0; j < table->swaps.size(); j += 2) {
            std::swap(x[swaps[j]], x[swaps[j + 1]]);
        }
    } else {
        analysis::ForEachBitReversalSwap(n, [x](std::size_t i, std::size_t k) { std::swap(x[i], x[k]); });
    }
    if (table != nullptr && n >= 64 && FitsLanes(x, n)) {
        TransformInLanes(x, n, *table);
    } else {
        TransformDirect(x, n);
    }
}

}  // namespace spectrel2
