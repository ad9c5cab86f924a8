#pragma once

// Pixel-by-pixel comparison of two pictures of one size, with a readable
// account of where they differ.

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "platform/geometry.hpp"

namespace spectrel2::testing {

struct PixelDiff {
    int64_t count = 0;
    platform::Rect bounds{};  // smallest rectangle holding every difference
    std::string first;        // the first few, as "(x,y) expected/actual"
};

// `expected` and `actual` are width x height pixels, row by row from the top.
inline PixelDiff ComparePixels(std::span<const uint32_t> expected, std::span<const uint32_t> actual,
                               platform::Size size) {
    PixelDiff diff;
    std::ostringstream first;
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            const auto i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x);
            if (expected[i] == actual[i]) continue;
            if (diff.count == 0) diff.bounds = {x, y, x + 1, y + 1};
            diff.bounds.left = std::min(diff.bounds.left, x);
            diff.bounds.top = std::min(diff.bounds.top, y);
            diff.bounds.right = std::max(diff.bounds.right, x + 1);
            diff.bounds.bottom = std::max(diff.bounds.bottom, y + 1);
            if (diff.count < 8)
                first << " (" << x << "," << y << ") " << std::hex << expected[i] << "/" << actual[i] << std::dec;
            ++diff.count;
        }
    }
    diff.first = first.str();
    return diff;
}

inline std::string Describe(const PixelDiff& diff) {
    std::ostringstream text;
    text << diff.count << " pixels differ within (" << diff.bounds.left << "," << diff.bounds.top << ")-("
         << diff.bounds.right << "," << diff.bounds.bottom << "):" << diff.first;
    return text.str();
}

}  // namespace spectrel2::testing
