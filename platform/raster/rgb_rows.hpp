#pragma once

// The conversion behind Image::AppendRgbRows.

#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_image.hpp"

namespace spectrel2::platform::raster {

inline constexpr std::size_t kRgbBytes = 3;

// Writes the image's pixels to `to` as red, green and blue bytes, row by row
// from the top: 3 x width x height bytes.
void ColumnsToRgbRows(const RasterImage& image, uint8_t* to);

}  // namespace spectrel2::platform::raster
