#pragma once

// The limits every layer shares: what a sample's full scale is and how large a
// picture may get.

#include <cstdint>

namespace spectrel2 {

// The magnitude of a full-scale 16-bit sample: levels are in dB relative to it.
inline constexpr int32_t kFullScale = 32767;

// Either side of an image, a window's pixels or a captured frame: larger ones
// are refused rather than exhaust memory.
inline constexpr int32_t kMaxFrameSide = 32767;
// Pixels of such a picture in all (8192 × 8192).
inline constexpr int64_t kMaxFramePixels = int64_t{1} << 26;

// Whether a picture of width × height pixels is within the limits (both
// sides positive).
constexpr bool IsFrameSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
           int64_t{width} * height <= kMaxFramePixels;
}

}  // namespace spectrel2
