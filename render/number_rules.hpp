#pragma once

// Conversions the frame arithmetic relies on. Every real value becomes an
// integer by truncation toward zero; these helpers keep that conversion defined
// for any input (NaN, infinities, values beyond the integer range).

#include <cstdint>
#include <limits>

namespace spectrel2::render {

// Pixel coordinates beyond this lie far outside any image; clamping to it keeps
// the line rasteriser's arithmetic small and exact.
inline constexpr int32_t kCoordinateLimit = int32_t{1} << 26;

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

}  // namespace spectrel2::render

namespace spectrel2::render {

// a * b / c rounded to nearest, halves away from zero, as the platform's
// MulDiv does; -1 when c is 0 or the result leaves the 32-bit range.
constexpr int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = int64_t{a} * b;
    const int64_t magnitude = ((product < 0 ? -product : product) + (c < 0 ? -int64_t{c} : c) / 2) /
                              (c < 0 ? -int64_t{c} : c);
    const int64_t result = (product < 0) != (c < 0) ? -magnitude : magnitude;
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return -1;
    return static_cast<int32_t>(result);
}

}  // namespace spectrel2::render
