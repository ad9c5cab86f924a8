#pragma once

#include <cstdint>

namespace spectrel2::platform {

// Pixel coordinates beyond this distance from the origin lie far outside any
// image: drawing pulls line end points and frame coordinates back to it on each
// axis first, so the rasteriser's arithmetic stays small, exact and far from
// overflow.
inline constexpr int32_t kCoordinateLimit = int32_t{1} << 26;

// Pixel coordinates: origin top left, y downwards.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive: the rectangle covers columns left..right-1
// and rows top..bottom-1. A rectangle with right <= left or bottom <= top is empty.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace spectrel2::platform
