#pragma once

// The conversion behind Image::AppendRgbRows.

#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_image.hpp"

namespace spectrel2::platform::raster {

inline constexpr std::size_t kRgbBytes = 3;

// Writes rows first to last - 1 of the image (0 <= first, last <= height) to
// `to` as red, green and blue bytes, row by row: 3 x width x (last - first) bytes.
void ColumnsToRgbRows(const RasterImage& image, int32_t first, int32_t last, uint8_t* to);

#if defined(__wasm_simd128__)
// The same in WebAssembly's vectors (rgb_rows_wasm.cpp) for the rows up to
// the last whole four from first; returns the row after them, where the
// plain conversion takes over.
int32_t ColumnsToRgbRowsInWasmLanes(const RasterImage& image, int32_t first, int32_t last, uint8_t* to);
#endif

}  // namespace spectrel2::platform::raster
