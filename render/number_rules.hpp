#pragma once

// Conversions the frame arithmetic relies on. Every real value becomes an
// integer by truncation toward zero; these helpers keep that conversion defined
// for any input (NaN, infinities, values beyond the integer range).

#include <cstdint>
#include <limits>

#include "platform/geometry.hpp"
#include "platform/mul_div.hpp"

namespace spectrel2::render {

using platform::kCoordinateLimit;

// Truncates toward zero into -limit..limit; NaN gives 0.
constexpr int32_t TruncateClamped(double value, int32_t limit) {
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(limit)) return limit;
    if (value <= -static_cast<double>(limit)) return -limit;
    return static_cast<int32_t>(value);
}

// A real coordinate, truncated toward zero and clamped to +-kCoordinateLimit.
constexpr int32_t TruncateToCoordinate(double value) { return TruncateClamped(value, kCoordinateLimit); }

// A real value shown as a number (a label), truncated toward zero and saturated
// at the 32-bit range.
constexpr int32_t TruncateToInt32(double value) {
    return TruncateClamped(value, std::numeric_limits<int32_t>::max());
}

constexpr int32_t ClampToCoordinate(int64_t value) {
    if (value > kCoordinateLimit) return kCoordinateLimit;
    if (value < -kCoordinateLimit) return -kCoordinateLimit;
    return static_cast<int32_t>(value);
}

constexpr int32_t SaturateToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Rounded to nearest, halves away from zero; -1 when the divisor is 0 or the
// result leaves the 32-bit range.
using platform::MulDiv;

}  // namespace spectrel2::render
