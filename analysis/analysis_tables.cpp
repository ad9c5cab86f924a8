/*
 * Computes window weights and transform twiddles and caches them for power-of-two sizes from 4 to
 * 65536. WindowWeights and TransformTableFor answer null for a size outside that set before
 * touching their cache. Otherwise the first request fills the slot through WindowWeight or
 * ComputeTwiddles, the same scalar functions a caller can use when there is no table. The caches
 * are function-local statics, so returned pointers stay valid for later calls.
 */
#include "analysis/analysis_tables.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "spectrel2/constants.hpp"

namespace spectrel2::analysis {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// The Hamming weights use these single-precision constants widened to double.
constexpr double kHammingScale = static_cast<double>(0.46f);
constexpr double kHammingOffset = static_cast<double>(0.54f);

constexpr std::size_t kWindowTypes = 4;
// 65536 has bit width 17, giving slots 0 to 16; 0 and 1 stay empty because sizes start at 4.
constexpr std::size_t kSizeSlots = std::bit_width(kLargestTabledSize);  // by log2 of the size

// Tables built on first use, once, by whichever thread asks first. A table
// that cannot be allocated stays absent, and its callers compute directly.
template <typename Table, std::size_t Slots>
class LazyTables {
public:
    template <typename Build>
    const Table* Get(std::size_t slot, Build build) {
        // The catch sits inside the once call, so a failed allocation still completes the flag and
        // the slot stays null rather than being retried.
        std::call_once(once_[slot], [&] {
            try {
                tables_[slot] = build();
            } catch (const std::bad_alloc&) {
                tables_[slot].reset();
            }
        });
        return tables_[slot].get();
    }

private:
    std::array<std::once_flag, Slots> once_;
    std::array<std::unique_ptr<const Table>, Slots> tables_;
};

// One full period centred on the buffer: -1 at i = 0, rising to 1 at i = n / 2.
double CentredCosine(double i, double n) {
    return std::cos(((i - n / 2.0) * kTwoPi) / n);
}

}  // namespace

double WindowWeight(int32_t type, std::size_t index, std::size_t size) {
    const double i = static_cast<double>(index);
    const double n = static_cast<double>(size);
    switch (type) {
    case fftWindowWelch: {
        // r runs from -1 at i = 0 through 0 at the centre; for size 8, i = 2 gives r = -0.5 and
        // weight 0.75.
        const double r = (2.0 * i - n) / n;
        return 1.0 - r * r;
    }
    case fftWindowBartlett:
        if (index < size / 2) {
            return ((i - n / 2.0) * 2.0) / n + 1.0;
        }
        return index == size / 2 ? 1.0 : 1.0 - ((i - n / 2.0) * 2.0) / n;
    case fftWindowHanning:
        return CentredCosine(i, n) * 0.5 + 0.5;
    case fftWindowHamming:
        return CentredCosine(i, n) * kHammingScale + kHammingOffset;
    default:
        return 1.0;
    }
}

const double* WindowWeights(int32_t type, std::size_t n) {
    static LazyTables<std::vector<double>, kSizeSlots * kWindowTypes> tables;
    if (type < fftWindowWelch || type > fftWindowHamming || n < 4 || n > kLargestTabledSize ||
        (n & (n - 1)) != 0) {
        return nullptr;
    }
    // Each size owns four neighbouring slots: n = 1024 with the third type gives 10 * 4 + 2 = 42.
    // The range check above keeps the type offset within 0 to 3.
    const std::size_t slot = static_cast<std::size_t>(std::bit_width(n) - 1) * kWindowTypes +
                             static_cast<std::size_t>(type - fftWindowWelch);
    const std::vector<double>* weights = tables.Get(slot, [type, n] {
        auto table = std::make_unique<std::vector<double>>(n);
        for (std::size_t i = 0; i < n; ++i) {
            (*table)[i] = WindowWeight(type, i, n);
        }
        return table;
    });
    return weights != nullptr ? weights->data() : nullptr;
}

// For n = 64, len = 16, i = 1, m is 16 / 4 = 4 and theta is 8 pi / 64 = pi / 8, one sixteenth of a
// turn.
void ComputeTwiddles(std::size_t n, std::size_t len, std::size_t i, float& c1, float& s1, float& c2, float& s2) {
    // The angle index, truncated at each division; N * i / L for powers of four.
    const std::size_t m = (n * i / 4) / (len / 4);
    const double theta = (static_cast<double>(2 * m) * kPi) / static_cast<double>(n);
    c1 = static_cast<float>(std::cos(theta));
    s1 = static_cast<float>(std::sin(theta));
    // The double angle from the rounded single angle.
    const double dc1 = c1;
    const double ds1 = s1;
    c2 = static_cast<float>(dc1 * dc1 - ds1 * ds1);
    s2 = static_cast<float>(2.0 * dc1 * ds1);
}

StageTwiddles TransformTable::Stage(std::size_t stageIndex, std::size_t e) const {
    // The caller must pass e = L / 8 of that same stage, since run lengths are not stored. Sizes
    // below 16 have no stages to ask for.
    const double* base = values.data() + offsets[stageIndex];
    return {base, base + e, base + 2 * e, base + 3 * e};
}

const TransformTable* TransformTableFor(std::size_t n) {
    static LazyTables<TransformTable, kSizeSlots> tables;
    if (n < 4 || n > kLargestTabledSize || (n & (n - 1)) != 0) {
        return nullptr;
    }
    return tables.Get(static_cast<std::size_t>(std::bit_width(n) - 1), [n] {
        auto table = std::make_unique<TransformTable>();
        static_assert(kLargestTabledSize - 1 <= UINT16_MAX, "swap indices are 16-bit");
        if (n < kTiledReversalSize) {
            ForEachBitReversalSwap(n, [&table](std::size_t i, std::size_t k) {
                table->swaps.push_back(static_cast<uint16_t>(i));
                table->swaps.push_back(static_cast<uint16_t>(k));
            });
        }
        // For n = 256 the stages 16, 64 and 256 have e = 2, 8 and 32, so their runs start at 0, 8
        // and 40.
        for (std::size_t len = 16; len <= n; len *= 4) {
            const std::size_t e = len / 8;
            const std::size_t start = table->values.size();
            table->offsets.push_back(start);
            table->values.resize(start + 4 * e, 0.0);
            // Taken after the resize, which may move the storage; for the same reason stages are
            // recorded as offsets, not pointers.
            double* run = table->values.data() + start;
            for (std::size_t i = 1; i < e; ++i) {
                float c1, s1, c2, s2;
                ComputeTwiddles(n, len, i, c1, s1, c2, s2);
                run[i] = c1;
                run[e + i] = s1;
                run[2 * e + i] = c2;
                run[3 * e + i] = s2;
            }
        }
        return table;
    });
}

}  // namespace spectrel2::analysis
