// The analysis loops, compiled once per instruction set (see
// spectrum_kernels_*.cpp): the including file has included the standard
// headers and chosen SPECTREL2_WIDE_LANES. Every variant gives the same bits.

#include "analysis/analysis_tables.hpp"
#include "analysis/lanes.hpp"
#include "analysis/spectrum_kernels.hpp"
#include "spectrel2/constants.hpp"
#include "spectrel2/limits.hpp"

// The transform runs in one of two ways with identical results:
// - lanes: four butterflies at a time (neighbouring twiddle indices, or the
//   same index in four neighbouring blocks, transposed into lanes).
//   Sum-differences run in single precision: a sum or difference of two
//   floats, formed in double and rounded to single, equals the single-precision
//   sum or difference (double carries more than twice the bits), and 2 x[b] is
//   exact as long as it cannot overflow, which the input bound below
//   guarantees. Rotations and the sqrt 2 products need the double evaluation
//   and get it, lane by lane.
// - direct: the defining expressions, element by element in double, for N below 64,
//   sizes without tables and inputs too large (or not finite) for the lanes.

namespace spectrel2::analysis {

namespace {

// ---- Window

void Window(float* x, std::size_t size, int32_t type) {
    // The Bartlett centre is not weighted at all (not even by 1, which would
    // quieten a signalling NaN).
    const bool keepCentre = type == fftWindowBartlett && size > 0;
    const float centre = keepCentre ? x[size / 2] : 0.0f;
    if (const double* w = WindowWeights(type, size); w != nullptr) {
        // Tabled sizes are powers of two of at least 4: whole lanes.
        for (std::size_t i = 0; i < size; i += kLanes) {
            StoreFloats(x + i, Narrow(LoadDoubles(w + i) * Widen(LoadFloats(x + i))));
        }
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            x[i] = static_cast<float>(WindowWeight(type, i, size) * static_cast<double>(x[i]));
        }
    }
    if (keepCentre) {
        x[size / 2] = centre;
    }
}

// ---- Transform

constexpr double kSqrt2 = 1.4142135623730951;

// Butterfly arithmetic on one value (float, twiddles double) or on four lanes
// (Floats, twiddles Doubles).
[[gnu::always_inline]] inline void SumDifference(float& a, float& b) {
    const float s = a + b;
    b = s - (b + b);
    a = s;
}

template <typename V>
[[gnu::always_inline]] inline void SumDifference(V& a, V& b) {
    const V s = a + b;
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

// Every product of a twiddle and an entry (two floats) is exact in double, so
// a fused multiply-add gives the bits of the product and the sum.
template <typename V, typename D>
    requires(sizeof(V) > sizeof(float))
[[gnu::always_inline]] inline void Rotate(V& a, V& b, D p, D r) {
    const D olda = Widen(a);
    const D oldb = Widen(b);
    a = Narrow(MulAdd(p, olda, r * oldb));
    b = Narrow(MulSub(r, olda, p * oldb));
}

[[gnu::always_inline]] inline float TimesSqrt2(float v) {
    return static_cast<float>(static_cast<double>(v) * kSqrt2);
}

// The twiddle v in every lane of the doubles that hold the lanes of V.
template <typename V>
[[gnu::always_inline]] inline auto BroadcastFor(double v) {
    if constexpr (LanesOf<V> == kLanes) {
        return Broadcast(v);
    } else {
        return BroadcastWide(v);
    }
}

template <typename V>
    requires(sizeof(V) > sizeof(float))
[[gnu::always_inline]] inline V TimesSqrt2(V v) {
    return Narrow(Widen(v) * BroadcastFor<V>(kSqrt2));
}

// The butterflies of a block without twiddles, each on the entries at 0, q, h
// and t from its start: the one at offset 0, and the one at the odd eighth e.
template <typename V>
[[gnu::always_inline]] inline void PlainButterfly(V& a0, V& aq, V& ah, V& at) {
    SumDifference(a0, aq);
    SumDifference(ah, at);
    SumDifference(a0, ah);
    SumDifference(aq, at);
}

template <typename V>
[[gnu::always_inline]] inline void OddEighthButterfly(V& b0, V& bq, V& bh, V& bt) {
    SumDifference(b0, bq);
    bh = TimesSqrt2(bh);
    bt = TimesSqrt2(bt);
    SumDifference(b0, bh);
    SumDifference(bq, bt);
}

// The butterfly of twiddle index i: f* at offset i, g* at the mirror q - i.
template <typename V, typename W>
[[gnu::always_inline]] inline void TwiddleButterfly(V& f0, V& fq, V& fh, V& ft, V& g0, V& gq, V& gh, V& gt, W c1, W s1,
                                                    W c2, W s2) {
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
    const Floats r0 = LoadFloats(p);
    const Floats r1 = LoadFloats(p + stride);
    const Floats r2 = LoadFloats(p + 2 * stride);
    const Floats r3 = LoadFloats(p + 3 * stride);
    const Floats t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Floats t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Floats t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Floats t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The transpose of v: run k of the result, at to[k], holds entry k of v[0] to v[3].
[[gnu::always_inline]] inline void StoreTransposed(float* const to[4], const Floats v[4]) {
    const Floats t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
    const Floats t1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
    const Floats t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
    const Floats t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
    StoreFloats(to[0], __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    StoreFloats(to[1], __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    StoreFloats(to[2], __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    StoreFloats(to[3], __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
}

[[gnu::always_inline]] inline void StoreAcross(float* p, std::size_t stride, const Floats v[4]) {
    float* const to[4] = {p, p + stride, p + 2 * stride, p + 3 * stride};
    StoreTransposed(to, v);
}

// The stages L = 4 and L = 16 of as many blocks of 16 as V has lanes, one
// block per lane: a[Q][j] holds block position 4Q + j.
template <typename V>
[[gnu::always_inline]] inline void FirstTwoStagesAcross(V a[4][4], const StageTwiddles& tw) {
    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
        PlainButterfly(a[quarter][0], a[quarter][1], a[quarter][2], a[quarter][3]);
    }
    PlainButterfly(a[0][0], a[1][0], a[2][0], a[3][0]);
    OddEighthButterfly(a[0][2], a[1][2], a[2][2], a[3][2]);
    TwiddleButterfly(a[0][1], a[1][1], a[2][1], a[3][1], a[0][3], a[1][3], a[2][3], a[3][3], BroadcastFor<V>(tw.c1[1]),
                     BroadcastFor<V>(tw.s1[1]), BroadcastFor<V>(tw.c2[1]), BroadcastFor<V>(tw.s2[1]));
}

// The stages L = 4 and L = 16 together, on four blocks of 16 at a time
// (n >= 64): a[Q][j] holds block position 4Q + j of the four blocks.
void FirstTwoStages(float* x, std::size_t n, const StageTwiddles& tw) {
    for (std::size_t base = 0; base < n; base += 4 * 16) {
        Floats a[4][4];
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            LoadAcross(x + base + 4 * quarter, 16, a[quarter]);
        }
        FirstTwoStagesAcross(a, tw);
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            StoreAcross(x + base + 4 * quarter, 16, a[quarter]);
        }
    }
}

// The butterflies of a stage L >= 64 that do not run along twiddle indices:
// the two plain ones and twiddle indices 1 to 3. Four blocks at a time where
// there are four; lo and hi hold each quarter's positions 0 to 3 and q - 4 to
// q - 1 (q - 4 only passes through unchanged).
void BlockwiseButterflies(float* x, std::size_t n, std::size_t len, const StageTwiddles& tw) {
    const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
    constexpr std::size_t kBlockwiseIndices = 4;  // twiddle indices below this run here
    if (n / len >= kLanes) {
        for (std::size_t base = 0; base < n; base += kLanes * len) {
            Floats lo[4][4], hi[4][4];
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                const float* p = x + base + quarter * q;
                LoadAcross(p, len, lo[quarter]);
                LoadAcross(p + q - 4, len, hi[quarter]);
            }
            PlainButterfly(lo[0][0], lo[1][0], lo[2][0], lo[3][0]);
            // The odd eighths one block at a time: transposing them into
            // lanes costs more than their arithmetic.
            for (std::size_t block = base; block < base + kLanes * len; block += len) {
                float* g = x + block + e;
                OddEighthButterfly(g[0], g[q], g[h], g[t]);
            }
            for (std::size_t i = 1; i < kBlockwiseIndices; ++i) {
                TwiddleButterfly(lo[0][i], lo[1][i], lo[2][i], lo[3][i], hi[0][4 - i], hi[1][4 - i], hi[2][4 - i],
                                 hi[3][4 - i], Broadcast(tw.c1[i]), Broadcast(tw.s1[i]), Broadcast(tw.c2[i]),
                                 Broadcast(tw.s2[i]));
            }
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                float* p = x + base + quarter * q;
                StoreAcross(p, len, lo[quarter]);
                StoreAcross(p + q - 4, len, hi[quarter]);
            }
        }
        return;
    }
    // One block (the last stage): indices 1 to 3 as the first three lanes of
    // the four indices from 1; the fourth, index 4, belongs to the lane loop
    // and goes back unchanged.
    PlainButterfly(x[0], x[q], x[h], x[t]);
    OddEighthButterfly(x[e], x[e + q], x[e + h], x[e + t]);
    float* f = x + 1;
    float* g = x + q - kLanes;  // mirrors of 4, 3, 2, 1
    const Floats old[8] = {
        LoadFloats(f),           LoadFloats(f + q),           LoadFloats(f + h),           LoadFloats(f + t),
        Reversed(LoadFloats(g)), Reversed(LoadFloats(g + q)), Reversed(LoadFloats(g + h)), Reversed(LoadFloats(g + t))};
    Floats v[8] = {old[0], old[1], old[2], old[3], old[4], old[5], old[6], old[7]};
    TwiddleButterfly(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], LoadDoubles(tw.c1 + 1), LoadDoubles(tw.s1 + 1),
                     LoadDoubles(tw.c2 + 1), LoadDoubles(tw.s2 + 1));
    const Ints laneLoopOwns = {0, 0, 0, -1};
    for (std::size_t j = 0; j < 8; ++j) {
        v[j] = laneLoopOwns ? old[j] : v[j];
    }
    StoreFloats(f, v[0]);
    StoreFloats(f + q, v[1]);
    StoreFloats(f + h, v[2]);
    StoreFloats(f + t, v[3]);
    StoreFloats(g, Reversed(v[4]));
    StoreFloats(g + q, Reversed(v[5]));
    StoreFloats(g + h, Reversed(v[6]));
    StoreFloats(g + t, Reversed(v[7]));
}

// The butterflies of twiddle indices i to i + W - 1 in the block at x, W the
// lanes of V: their mirrors are W neighbours walking downwards.
template <typename V>
[[gnu::always_inline]] inline void LaneButterfly(float* x, std::size_t q, std::size_t i, const StageTwiddles& tw) {
    constexpr std::size_t kWidth = LanesOf<V>;
    using D = decltype(Widen(V{}));
    const std::size_t h = 2 * q, t = 3 * q;
    float* f = x + i;
    float* g = x + q - i - (kWidth - 1);  // lowest of the mirrors
    V f0 = Load<V>(f), fq = Load<V>(f + q);
    V fh = Load<V>(f + h), ft = Load<V>(f + t);
    V g0 = Reversed(Load<V>(g));
    V gq = Reversed(Load<V>(g + q));
    V gh = Reversed(Load<V>(g + h));
    V gt = Reversed(Load<V>(g + t));
    TwiddleButterfly(f0, fq, fh, ft, g0, gq, gh, gt, Load<D>(tw.c1 + i), Load<D>(tw.s1 + i), Load<D>(tw.c2 + i),
                     Load<D>(tw.s2 + i));
    StoreFloats(f, f0);
    StoreFloats(f + q, fq);
    StoreFloats(f + h, fh);
    StoreFloats(f + t, ft);
    StoreFloats(g, Reversed(g0));
    StoreFloats(g + q, Reversed(gq));
    StoreFloats(g + h, Reversed(gh));
    StoreFloats(g + t, Reversed(gt));
}

// The widest butterfly groups: sixteen and eight twiddle indices with
// AVX-512 (its 32 registers hold them), four elsewhere (AVX2's 16 registers
// hold eight lanes only by spilling, which costs more than it saves).
#if SPECTREL2_WIDE_LANES == 2
using ButterflyFloats = WideFloats;
using MidButterflyFloats = MidFloats;
#else
using ButterflyFloats = Floats;
using MidButterflyFloats = Floats;
#endif

// Twiddle indices from `firstLaneIndex` to e - 1 (a multiple of four of
// them), as many at a time as the widest groups hold, the rest in narrower ones.
void LaneButterflies(float* x, std::size_t n, std::size_t len, std::size_t firstLaneIndex, const StageTwiddles& tw) {
    const std::size_t q = len / 4, e = len / 8;
    for (std::size_t block = 0; block < n; block += len) {
        std::size_t i = firstLaneIndex;
        for (; i + LanesOf<ButterflyFloats> <= e; i += LanesOf<ButterflyFloats>) {
            LaneButterfly<ButterflyFloats>(x + block, q, i, tw);
        }
        for (; i + LanesOf<MidButterflyFloats> <= e; i += LanesOf<MidButterflyFloats>) {
            LaneButterfly<MidButterflyFloats>(x + block, q, i, tw);
        }
        for (; i < e; i += kLanes) {
            LaneButterfly<Floats>(x + block, q, i, tw);
        }
    }
}

// Stages from L = 4 (or from L = 64, when the bit reversal ran the first two)
// to L = n over x[0, n), n >= 64.
enum class FirstStages { ToRun, Done };

void StagesInLanes(float* x, std::size_t n, const TransformTable& table, FirstStages first) {
    if (first == FirstStages::ToRun) {
        FirstTwoStages(x, n, table.Stage(0, 2));
    }
    std::size_t stage = 1;
    for (std::size_t len = 64; len <= n; len *= 4, ++stage) {
        const StageTwiddles tw = table.Stage(stage, len / 8);
        BlockwiseButterflies(x, n, len, tw);
        // Twiddle indices 4 to e - 1: a multiple of four of them.
        LaneButterflies(x, n, len, 4, tw);
    }
}

// A stage of block length L only mixes entries within each block, and a
// stage's twiddles depend on L alone. So the stages up to kCacheBlock run
// block after block while the block stays in the nearest cache, then the
// remaining stages run over the whole buffer.
constexpr std::size_t kCacheBlock = 4096;

void TransformInLanes(float* x, std::size_t n, const TransformTable& table, FirstStages first) {
    const std::size_t block = std::min(n, kCacheBlock);
    for (std::size_t base = 0; base < n; base += block) {
        StagesInLanes(x + base, block, table, first);
    }
    std::size_t stage = 1;
    for (std::size_t len = 64; len <= block; len *= 4) {
        ++stage;
    }
    for (std::size_t len = 4 * block; len <= n; len *= 4, ++stage) {
        const StageTwiddles tw = table.Stage(stage, len / 8);
        BlockwiseButterflies(x, n, len, tw);
        LaneButterflies(x, n, len, 4, tw);
    }
}

// The defining expression, one element at a time in double.
void ExactSumDifference(float& a, float& b) {
    const float s = static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
    a = s;
    b = static_cast<float>(static_cast<double>(s) - 2.0 * static_cast<double>(b));
}

// The stages from L = firstLen to L = lastLen over the blocks of x[0, size),
// with the twiddles of a transform of n entries.
void DirectStages(float* x, std::size_t size, std::size_t n, std::size_t firstLen, std::size_t lastLen) {
    for (std::size_t len = firstLen; len <= lastLen; len *= 4) {
        const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
        for (std::size_t f = 0; f < size; f += len) {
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
            ComputeTwiddles(n, len, i, c1, s1, c2, s2);
            for (std::size_t f = i; f < size; f += len) {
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
constexpr int kExponentBiasForBound = 127;

// 2^(120 - 4 stages): far below the single-precision range after every stage.
float LaneBound(std::size_t n) {
    int stages = 0;
    for (std::size_t len = 4; len <= n; len *= 4) {
        ++stages;
    }
    return std::bit_cast<float>(static_cast<uint32_t>(kExponentBiasForBound + 120 - 4 * stages) << 23);
}

// Lanes whose magnitude lies below the bound: false for NaN too.
[[gnu::always_inline]] inline Ints Below(Floats v, float bound) {
    return (v < bound) & (v > -bound);
}

bool FitsLanes(const float* x, std::size_t n) {
    const float bound = LaneBound(n);
    Ints below = ~Ints{};
    for (std::size_t i = 0; i + kLanes <= n; i += kLanes) {
        below &= Below(LoadFloats(x + i), bound);
    }
    return AllLanes(below);
}

// The bit reversal x'[i] = x[rev(i)] for n >= kTiledReversalSize, without the
// scattered swaps: with i = (a, b, c), a the top and c the bottom four bits,
// rev(i) = (rev c, rev b, rev a). So tile b (entries (a, b, c) for all a, c:
// 16 runs of 16) takes its values from tile rev b, transposed with reversed
// row and column numbers. Tiles are exchanged pairwise through two copies.
constexpr std::size_t kTileBits = 4;
constexpr std::size_t kTileSide = std::size_t{1} << kTileBits;
constexpr uint8_t kReversedNibble[kTileSide] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
static_assert(kTileSide == 16, "a run of a tile is one block of the stage L = 16");

// Each run of the new tiles is one block of 16, so with `firstStages` the
// stages L = 4 and L = 16 run on it on its way from the copy: in lanes where
// both tiles of a pair fit the lanes (a block only mixes its own entries), by
// the exact element path elsewhere. Tells whether every entry fits the lanes (FitsLanes).
bool BitReverseInTiles(float* x, std::size_t n, const StageTwiddles* firstStages) {
    const int middleBits = std::countr_zero(n) - 2 * static_cast<int>(kTileBits);
    const std::size_t rowStride = n / kTileSide;  // from a to a + 1
    const auto reverseMiddle = [middleBits](std::size_t b) {
        std::size_t r = 0;
        for (int bit = 0; bit < middleBits; ++bit) {
            r = (r << 1) | ((b >> bit) & 1);
        }
        return r;
    };
    // A tile is copied with its rows in reversed order, to[rev a] = run a, so
    // that entry (a, c) of the new tile is entry (c, rev a) of the copy: run a
    // of the new tile is column rev a of the copy, stored by 4 x 4 transposes.
    float tile[kTileSide][kTileSide];
    float partner[kTileSide][kTileSide];
    const float bound = LaneBound(n);
    const auto copyTile = [x, rowStride, bound](std::size_t b, float(&to)[kTileSide][kTileSide], Ints& below) {
        for (std::size_t a = 0; a < kTileSide; ++a) {
            const float* run = x + a * rowStride + b * kTileSide;
            for (std::size_t c = 0; c < kTileSide; c += kLanes) {
                const Floats v = LoadFloats(run + c);
                below &= Below(v, bound);
                StoreFloats(&to[kReversedNibble[a]][c], v);
            }
        }
    };
    const auto runOf = [x, rowStride](std::size_t b, std::size_t column) {
        return x + kReversedNibble[column] * rowStride + b * kTileSide;
    };
    const auto fillTile = [&runOf](std::size_t b, const float(&from)[kTileSide][kTileSide]) {
        for (std::size_t column = 0; column < kTileSide; column += kLanes) {
            for (std::size_t row = 0; row < kTileSide; row += kLanes) {
                Floats runs[kLanes];
                LoadAcross(&from[row][column], kTileSide, runs);
                for (std::size_t k = 0; k < kLanes; ++k) {
                    StoreFloats(runOf(b, column + k) + row, runs[k]);
                }
            }
        }
    };
    // Four columns of the copy are four blocks, one per lane, as they stand:
    // row j holds position j of each.
    const auto fillTileWithStages = [&runOf, firstStages](std::size_t b, const float(&from)[kTileSide][kTileSide]) {
#if SPECTREL2_WIDE_LANES == 2
        // A row of the copy is one position of all sixteen blocks: both
        // stages on the rows, then column c of the copy is run c.
        WideFloats a[4][4];
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            for (std::size_t j = 0; j < 4; ++j) {
                a[quarter][j] = LoadWideFloats(&from[4 * quarter + j][0]);
            }
        }
        FirstTwoStagesAcross(a, *firstStages);
        WideFloats rows[kTileSide];
        for (std::size_t i = 0; i < kTileSide; ++i) {
            rows[i] = a[i / 4][i % 4];
        }
        Transpose(rows);
        for (std::size_t column = 0; column < kTileSide; ++column) {
            StoreFloats(runOf(b, column), rows[column]);
        }
        return;
#endif
        for (std::size_t column = 0; column < kTileSide; column += kLanes) {
            Floats a[4][4];
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                for (std::size_t j = 0; j < 4; ++j) {
                    a[quarter][j] = LoadFloats(&from[4 * quarter + j][column]);
                }
            }
            FirstTwoStagesAcross(a, *firstStages);
            for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                float* const to[4] = {runOf(b, column) + 4 * quarter, runOf(b, column + 1) + 4 * quarter,
                                      runOf(b, column + 2) + 4 * quarter, runOf(b, column + 3) + 4 * quarter};
                StoreTransposed(to, a[quarter]);
            }
        }
    };
    const auto directStages = [&runOf, n](std::size_t b) {
        for (std::size_t column = 0; column < kTileSide; ++column) {
            DirectStages(runOf(b, column), kTileSide, n, 4, kTileSide);
        }
    };
    bool allBelow = true;
    const std::size_t tiles = std::size_t{1} << middleBits;
    for (std::size_t b = 0; b < tiles; ++b) {
        const std::size_t mirror = reverseMiddle(b);
        if (mirror < b) {
            continue;  // exchanged with its mirror already
        }
        Ints below = ~Ints{};
        copyTile(b, tile, below);
        if (mirror != b) {
            copyTile(mirror, partner, below);
        }
        const bool fits = AllLanes(below);
        allBelow = allBelow && fits;
        const float(&forB)[kTileSide][kTileSide] = mirror == b ? tile : partner;
        if (firstStages != nullptr && fits) {
            fillTileWithStages(b, forB);
            if (mirror != b) {
                fillTileWithStages(mirror, tile);
            }
            continue;
        }
        fillTile(b, forB);
        if (mirror != b) {
            fillTile(mirror, tile);
        }
        if (firstStages != nullptr) {
            directStages(b);
            if (mirror != b) {
                directStages(mirror);
            }
        }
    }
    return allBelow;
}

void Transform(float* x, std::size_t n) {
    const TransformTable* table = TransformTableFor(n);
    if (n >= kTiledReversalSize) {
        if (table == nullptr) {
            BitReverseInTiles(x, n, nullptr);
            DirectStages(x, n, n, 4, n);
            return;
        }
        // The first two stages run within the bit reversal.
        const StageTwiddles firstStages = table->Stage(0, 2);
        if (BitReverseInTiles(x, n, &firstStages)) {
            TransformInLanes(x, n, *table, FirstStages::Done);
        } else {
            DirectStages(x, n, n, 64, n);
        }
        return;
    }
    bool fits = false;
    if (table != nullptr) {
        const uint16_t* swaps = table->swaps.data();
        for (std::size_t j = 0; j < table->swaps.size(); j += 2) {
            std::swap(x[swaps[j]], x[swaps[j + 1]]);
        }
        fits = n >= 64 && FitsLanes(x, n);
    } else {
        ForEachBitReversalSwap(n, [x](std::size_t i, std::size_t k) { std::swap(x[i], x[k]); });
    }
    if (table != nullptr && fits) {
        TransformInLanes(x, n, *table, FirstStages::ToRun);
    } else {
        DirectStages(x, n, n, 4, n);
    }
}

// ---- Levels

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
// f in [1, 2): ln f = ln c + ln(1 + r), c the centre of f's interval (from a
// table), r = f / c - 1, and ln(1 + r) to the r^kSeriesTerms term. With 256
// intervals, |r| < 2^-9 and four terms; with AVX-512, 16 intervals, whose
// table fits in four registers and is looked up by permutes, |r| < 2^-5 and
// eight terms. Either way an error below 3e-14 dB (the first term left out),
// plus a few 1e-14 dB from the double evaluation (each step rounds by 2^-53
// of a value below 400 dB).
constexpr double kTenOverLn10 = 4.342944819032518;
constexpr double kTenLog10Of2 = 3.010299956639812;
constexpr double kFullScaleDb = 90.30873362283398;
constexpr uint32_t kMantissaMask = 0x007FFFFF;
constexpr uint32_t kOneExponent = 0x3F800000;  // f in [1, 2)
constexpr int kExponentBias = 127;
#if SPECTREL2_WIDE_LANES == 2
constexpr int kIntervalBits = 4;
constexpr int kSeriesTerms = 8;
#else
constexpr int kIntervalBits = 8;
constexpr int kSeriesTerms = 4;
#endif
constexpr std::size_t kIntervals = std::size_t{1} << kIntervalBits;

// The coefficient of r^k in 10 log10(1 + r) = (10 / ln 10) (r - r^2/2 + r^3/3 - ...).
constexpr double SeriesCoefficient(int k) {
    return (k % 2 == 1 ? kTenOverLn10 : -kTenOverLn10) / k;
}

// How far the exact level can lie from the estimate: the estimate's error
// (under 1e-13 dB) plus the exact expression's own roundings (square root,
// division, a few ulps of log10 and the product, together under 4e-13 dB),
// with a wide margin. Where the single-precision roundings of estimate - bound
// and estimate + bound agree, the exact level rounds to that same value, so
// storing it is bit for bit the exact result; elsewhere the exact expression
// runs.
constexpr double kEstimateBound = 0x1p-36;

// Per interval {1 / c, 10 log10(c) - 20 log10(32767)}, c's logarithm taken
// from that very reciprocal: side by side, so that one load fetches both, or
// with AVX-512 as two runs of two registers each.
#if SPECTREL2_WIDE_LANES == 2
struct LogTable {
    Doubles8 reciprocal[2];
    Doubles8 level[2];

    void Set(std::size_t j, double r, double l) {
        reciprocal[j / 8][j % 8] = r;
        level[j / 8][j % 8] = l;
    }
};
#else
struct LogTable {
    DoublePair interval[kIntervals];

    void Set(std::size_t j, double r, double l) { interval[j] = DoublePair{r, l}; }
};
#endif

const LogTable& Logarithms() {
    static const LogTable table = [] {
        LogTable t{};
        for (std::size_t j = 0; j < kIntervals; ++j) {
            const double centre = 1.0 + (static_cast<double>(j) + 0.5) / static_cast<double>(kIntervals);
            const double reciprocal = 1.0 / centre;
            t.Set(j, reciprocal, -std::log(reciprocal) * kTenOverLn10 - kFullScaleDb);
        }
        return t;
    }();
    return table;
}

using WideWords = uint32_t __attribute__((vector_size(sizeof(WideFloats))));

#if SPECTREL2_WIDE_LANES != 2
// The table entries of four powers' intervals, as {1 / c} and {level of c}
// lanes. The intervals come from the powers in memory, one at a time in
// integer registers: moving lanes out of a vector register one by one costs
// more than loading them.
[[gnu::always_inline]] inline void LookUpFour(const LogTable& logs, const float* powers, Doubles& reciprocal,
                                              Doubles& centreLevel) {
    DoublePair entry[4];
    for (std::size_t j = 0; j < 4; ++j) {
        uint32_t bits;
        std::memcpy(&bits, powers + j, sizeof bits);
        entry[j] = logs.interval[(bits & kMantissaMask) >> (23 - kIntervalBits)];
    }
    reciprocal = Join(__builtin_shufflevector(entry[0], entry[1], 0, 2),  //
                      __builtin_shufflevector(entry[2], entry[3], 0, 2));
    centreLevel = Join(__builtin_shufflevector(entry[0], entry[1], 1, 3),  //
                       __builtin_shufflevector(entry[2], entry[3], 1, 3));
}
#endif

#if SPECTREL2_WIDE_LANES == 2
// Eight lanes of the table, chosen by the intervals in the lanes of `index`.
[[gnu::always_inline]] inline Doubles8 Pick(const Doubles8 (&run)[2], Ints8 index) {
    using Longs8 = int64_t __attribute__((vector_size(64)));
    const __m512i wide = reinterpret_cast<__m512i>(__builtin_convertvector(index, Longs8));
    return reinterpret_cast<Doubles8>(_mm512_permutex2var_pd(reinterpret_cast<__m512d>(run[0]), wide,  //
                                                             reinterpret_cast<__m512d>(run[1])));
}
#endif

// The table entries of a lane of powers (in memory at `powers`, their bits in
// `bits`).
[[gnu::always_inline]] inline void LookUp(const LogTable& logs, [[maybe_unused]] const float* powers,
                                          [[maybe_unused]] WideWords bits, WideDoubles& reciprocal,
                                          WideDoubles& centreLevel) {
#if SPECTREL2_WIDE_LANES == 2
    const WideInts index = reinterpret_cast<WideInts>((bits & kMantissaMask) >> (23 - kIntervalBits));
    const Ints8 lo = __builtin_shufflevector(index, index, 0, 1, 2, 3, 4, 5, 6, 7);
    const Ints8 hi = __builtin_shufflevector(index, index, 8, 9, 10, 11, 12, 13, 14, 15);
    reciprocal = {Pick(logs.reciprocal, lo), Pick(logs.reciprocal, hi)};
    centreLevel = {Pick(logs.level, lo), Pick(logs.level, hi)};
#elif SPECTREL2_WIDE_LANES
    LookUpFour(logs, powers, reciprocal.lo, centreLevel.lo);
    LookUpFour(logs, powers + 4, reciprocal.hi, centreLevel.hi);
#else
    LookUpFour(logs, powers, reciprocal, centreLevel);
#endif
}

// Estimates of the levels of a lane of powers. `settled` keeps the lanes that
// hold a positive, finite, normal power whose estimate is certain to round
// like the exact level.
[[gnu::always_inline]] inline WideFloats EstimateLevels(const float* powers, const LogTable& logs, WideInts& settled) {
    const WideFloats power = LoadWideFloats(powers);
    WideWords bits;
    std::memcpy(&bits, &power, sizeof bits);
    const WideWords exponentField = bits >> 23;  // sign bit included: set only for NaN
    settled = (exponentField - 1u) < 254u;
    const WideWords fBits = (bits & kMantissaMask) | kOneExponent;
    WideFloats f;
    std::memcpy(&f, &fBits, sizeof f);
    WideDoubles reciprocal, centreLevel;
    LookUp(logs, powers, bits, reciprocal, centreLevel);
    const WideDoubles e = Widen(reinterpret_cast<const WideInts&>(exponentField) - kExponentBias);

    // f / c is exact to a few ulps either way; a fused step only rounds less
    // often than the plain one, within the same bound.
    const WideDoubles r = MulSub(Widen(f), reciprocal, BroadcastWide(1.0));
    // The series over r: four terms by Horner's rule; eight in pairs (Estrin's
    // scheme), whose chain of dependent steps is half as long. Its roundings,
    // like Horner's, are a few 2^-53 of a sum below 0.2 dB.
    WideDoubles series;
    if constexpr (kSeriesTerms == 8) {
        const auto pair = [&r](int k) {
            return MulAdd(BroadcastWide(SeriesCoefficient(k + 1)), r, BroadcastWide(SeriesCoefficient(k)));
        };
        const WideDoubles r2 = r * r;
        const WideDoubles low = MulAdd(pair(3), r2, pair(1));
        const WideDoubles high = MulAdd(pair(7), r2, pair(5));
        series = MulAdd(high, r2 * r2, low);
    } else {
        series = BroadcastWide(SeriesCoefficient(kSeriesTerms));
        for (int k = kSeriesTerms - 1; k >= 1; --k) {
            series = MulAdd(series, r, BroadcastWide(SeriesCoefficient(k)));
        }
    }
    const WideDoubles estimate = MulAdd(series, r, MulAdd(e, BroadcastWide(kTenLog10Of2), centreLevel));
    const WideFloats low = Narrow(estimate - BroadcastWide(kEstimateBound));
    const WideFloats high = Narrow(estimate + BroadcastWide(kEstimateBound));
    settled &= (low == high);
    return low;
}

// The exact level for each lane the estimate left unsettled; out of line,
// so that the common path keeps its values in registers.
[[gnu::noinline]] void SettleExactly(float* levels, WideFloats power, WideInts settled) {
    for (std::size_t j = 0; j < kWideLanes; ++j) {
        if (settled[j] == 0) {
            levels[j] = ExactLevel(power[j]);
        }
    }
}

// The squared amplitude of bin k from P = x[k] and Q = x[N-k].
float Power(float p, float q, double n) {
    const double h = static_cast<float>((static_cast<double>(p) + q) / n);
    const double l = static_cast<float>((static_cast<double>(p) - q) / n);
    return static_cast<float>(h * h + l * l);
}

// The squared amplitudes of bins k to k + kWideLanes - 1, formed in double.
template <bool kPowerOfTwo>
[[gnu::always_inline]] inline WideFloats Powers(const float* x, std::size_t size, std::size_t k, WideDoubles scale) {
    const WideDoubles p = Widen(LoadWideFloats(x + k));
    const WideDoubles q = Widen(Reversed(LoadWideFloats(x + size - k - (kWideLanes - 1))));
    // Dividing by a power of two is exact, and so is multiplying by its reciprocal.
    const WideDoubles h = Widen(Narrow(kPowerOfTwo ? (p + q) * scale : (p + q) / scale));
    const WideDoubles l = Widen(Narrow(kPowerOfTwo ? (p - q) * scale : (p - q) / scale));
    return Narrow(h * h + l * l);
}

[[gnu::always_inline]] inline WideInts Finite(WideFloats v) {
    constexpr int32_t kMagnitude = 0x7FFFFFFF;
    constexpr int32_t kInfinity = 0x7F800000;
    WideInts bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & kMagnitude) < kInfinity;
}

// The same for N a power of two, with h and l formed in single precision.
// The single-precision sum or difference of two floats is the double one
// rounded to single (double carries more than twice the bits), and scaling
// it by 1/N is exact and commutes with the rounding wherever the result is a
// normal float. Where it is not, h may differ from the double-precision h in its last
// subnormal place (or be zero where that one is not), but then h^2 < 2^-252
// changes nothing: if l^2 >= 2^-200, h^2 lies below half an ulp of l^2, which
// is exact in double, so both sums round to l^2; otherwise both round to a
// power of zero in single precision. Lanes whose h or l is not finite (a float
// sum can overflow where the double one does not, and NaNs keep their own
// bits) take the double-precision path.
[[gnu::always_inline]] inline WideFloats PowersOfPowerOfTwo(const float* x, std::size_t size, std::size_t k,
                                                          float reciprocal, WideDoubles scale) {
    const WideFloats p = LoadWideFloats(x + k);
    const WideFloats q = Reversed(LoadWideFloats(x + size - k - (kWideLanes - 1)));
    const WideFloats hs = (p + q) * reciprocal;
    const WideFloats ls = (p - q) * reciprocal;
    if (!AllLanes(Finite(hs) & Finite(ls))) [[unlikely]] {
        return Powers<true>(x, size, k, scale);
    }
    const WideDoubles h = Widen(hs);
    const WideDoubles l = Widen(ls);
    return Narrow(h * h + l * l);
}

template <bool kPowerOfTwo>
std::size_t WholeLanesOfLevels(float* x, std::size_t size, const LogTable& logs) {
    const std::size_t half = size / 2;
    const double n = static_cast<double>(size);
    const WideDoubles scale = BroadcastWide(kPowerOfTwo ? 1.0 / n : n);
    // First the squared amplitudes, stored in place of P: bin k is the only
    // reader of x[k], and its partner x[N-k] lies above N/2, never written.
    // Then the levels: two passes, so that the long chain of each estimate
    // starts from a load and many overlap.
    std::size_t k = 1;
    for (; k + kWideLanes <= half; k += kWideLanes) {
        if constexpr (kPowerOfTwo) {
            StoreFloats(x + k, PowersOfPowerOfTwo(x, size, k, static_cast<float>(1.0 / n), scale));
        } else {
            StoreFloats(x + k, Powers<false>(x, size, k, scale));
        }
    }
    for (std::size_t j = 1; j < k; j += kWideLanes) {
        const WideFloats power = LoadWideFloats(x + j);
        WideInts settled;
        StoreFloats(x + j, EstimateLevels(x + j, logs, settled));
        if (!AllLanes(settled)) [[unlikely]] {
            SettleExactly(x + j, power, settled);
        }
    }
    return k;
}

void Levels(float* x, std::size_t size) {
    const std::size_t half = size / 2;
    const double n = static_cast<double>(size);
    const LogTable& logs = Logarithms();
    const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
    const std::size_t k =
        powerOfTwo ? WholeLanesOfLevels<true>(x, size, logs) : WholeLanesOfLevels<false>(x, size, logs);
    // The last few bins, padded to whole lanes with a harmless power.
    if (k < half) {
        const std::size_t count = half - k;
        float padded[kWideLanes];
        if (half >= kWideLanes) {
            // One whole lane of bins from k: the bins below N/2 read only
            // entries nothing has written yet (x[k + j] and x[N - k - j] above
            // N/2); the lanes beyond are dropped.
            StoreFloats(padded, powerOfTwo ? Powers<true>(x, size, k, BroadcastWide(1.0 / n))
                                           : Powers<false>(x, size, k, BroadcastWide(n)));
        } else {
            for (std::size_t j = 0; j < count; ++j) {
                padded[j] = Power(x[k + j], x[size - k - j], n);
            }
        }
        std::fill(padded + count, padded + kWideLanes, 1.0f);
        const WideFloats power = LoadWideFloats(padded);
        WideInts settled;
        const WideFloats level = EstimateLevels(padded, logs, settled);
        for (std::size_t j = 0; j < count; ++j) {
            x[k + j] = settled[j] != 0 ? level[j] : ExactLevel(power[j]);
        }
    }
}

#if SPECTREL2_WIDE_LANES == 2
// Below this size a buffer holds too few bins for sixteen-lane estimates
// (the long chain of each one is not hidden behind others): the AVX2
// variant's eight lanes are quicker there.
constexpr std::size_t kFewBinsSize = 128;

void LevelsOfAnySize(float* x, std::size_t size) {
    if (size < kFewBinsSize) {
        kWideKernels.levels(x, size);
    } else {
        Levels(x, size);
    }
}
#endif

}  // namespace

#if SPECTREL2_WIDE_LANES == 2
extern const SpectrumKernels kAvx512Kernels = {Window, Transform, LevelsOfAnySize};
#elif SPECTREL2_WIDE_LANES
extern const SpectrumKernels kWideKernels = {Window, Transform, Levels};
#else
extern const SpectrumKernels kBaselineKernels = {Window, Transform, Levels};
#endif

}  // namespace spectrel2::analysis
