#pragma once

// Captured frames (packed red, green, blue rows) in the layouts a video sink
// takes without conversion.

#include <cstddef>
#include <cstdint>
#include <span>

namespace spectrel2::gst {

// Bytes of a pixel in memory, first to last; x is opaque padding (0xff).
enum class PixelLayout : uint8_t { Rgbx, Bgrx, Xrgb, Rgb };

// width × height pixels of `rgb` into rows of `layout` that start `stride`
// bytes apart at `out`.
void WritePixels(std::span<const uint8_t> rgb, int32_t width, int32_t height, PixelLayout layout, uint8_t* out,
                 std::ptrdiff_t stride);

}  // namespace spectrel2::gst
