#pragma once

// The three gradient strips the bar styles fill their bars with: 1 x 185
// pixels each, row 0 at the top of a bar. Row 0 is a lighter edge line; the
// gradient proper starts at row 1.

#include <cstdint>
#include <span>

namespace spectrel2::resources {

inline constexpr int32_t kGradientStripHeight = 185;

// The strips by their resource numbers.
enum class GradientStrip : int32_t { Fire = 202, Glass = 203, Kryptonite = 204 };

// A strip's pixels from the top row down, 0x00RRGGBB each (the layout of
// platform::Rgb::Pixel). The data is static and lives for the whole program.
std::span<const uint32_t, kGradientStripHeight> GradientStripPixels(GradientStrip strip);

}  // namespace spectrel2::resources
