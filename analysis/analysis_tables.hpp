#pragma once

// Per-size tables of the analysis, built once per buffer size on first use and
// shared, immutable, by every caller and thread: the window weights (double,
// exactly the weight expressions), the transform's twiddles (exactly as the
// transform rounds them) and its bit-reversal swaps. Internal to the analysis.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spectrel2::analysis {

// The largest size with cached tables; larger buffers are computed directly.
inline constexpr std::size_t kLargestTabledSize = 65536;
// The smallest size whose bit reversal runs in 16 x 16 tiles.
inline constexpr std::size_t kTiledReversalSize = 256;

// The weight w(i) of window `type` (1 to 4) for a buffer of n entries. The
// Bartlett centre has weight 1.
double WindowWeight(int32_t type, std::size_t i, std::size_t n);

// Weights w(0..n-1) of window `type`, or null when there is no table (size or
// type out of range, or no memory for it).
const double* WindowWeights(int32_t type, std::size_t n);

// The twiddles of one transform stage of block length L, for i = 0 to L/8 - 1
// (entry 0 unused): the single-precision values c1, s1, c2, s2 held in double.
struct StageTwiddles {
    const double* c1;
    const double* s1;
    const double* c2;
    const double* s2;
};

struct TransformTable {
    std::vector<double> values;        // per stage from L = 16: c1, s1, c2, s2 runs of L/8
    std::vector<std::size_t> offsets;  // start of each stage's runs, stage L = 16 first
    // Below kTiledReversalSize, the bit-reversal permutation as the swaps
    // (i, k), i > k, in the order the reverse-carry counter finds them:
    // i, k, i, k, ... Larger sizes permute tile by tile instead.
    std::vector<uint16_t> swaps;

    StageTwiddles Stage(std::size_t stageIndex, std::size_t e) const;
};

// The tables of the size-n transform (n a power of four), or null.
const TransformTable* TransformTableFor(std::size_t n);

// Calls swap(i, k) for each pair the bit reversal of n entries exchanges.
template <typename Swap>
void ForEachBitReversalSwap(std::size_t n, Swap swap) {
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
            swap(i, k);
        }
    }
}

// The four twiddles of index i in the stage of block length len, for size n.
void ComputeTwiddles(std::size_t n, std::size_t len, std::size_t i, float& c1, float& s1, float& c2, float& s2);

}  // namespace spectrel2::analysis
