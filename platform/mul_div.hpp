#pragma once

#include <cstdint>
#include <limits>

namespace spectrel2::platform {

// number × numerator / denominator with a 64-bit intermediate, rounded to the
// nearest integer with halves away from zero, as the classic system helper does.
// Returns -1, as that helper does, when the denominator is 0 or the result does
// not fit in 32 bits.
constexpr int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    const uint64_t divisor = denominator < 0 ? uint64_t(-int64_t(denominator)) : uint64_t(denominator);
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
    return negative ? -int32_t(rounded) : int32_t(rounded);
}

}  // namespace spectrel2::platform
