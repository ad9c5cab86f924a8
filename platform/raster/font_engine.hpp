#pragma once

// The fonts of the software back end: a process-wide service that the linked
// font engine provides (FreeType and fontconfig on Linux, a built-in fixed
// font in portable-only builds). Both functions are thread-safe; the engine
// behind them is created on first use and lives until the process ends.

#include <cstdint>
#include <memory>

#include "platform/drawing.hpp"
#include "platform/raster/raster_font.hpp"

namespace spectrel2::platform {

// The largest em, in pixels, a scalable font is realised at; larger requests
// get this size. It bounds what one glyph may cost: coverage grows with the
// square of the em (about half a megabyte per glyph at 1024 pixels, seven at
// 4096), and a scale label a thousand pixels tall already fills the largest
// screens.
constexpr int32_t kLargestFontEm = 1024;

// The font every new surface starts with. Never null; the same object on
// every call. Its metrics are fixed and documented by the engine.
std::shared_ptr<const RasterFont> SystemFont();

// A font for the description at the given pixels per inch (used for height 0,
// the default size). When no font file fits, one of the built-in faces stands
// in, so text is always drawn; null only when memory runs out.
[[nodiscard]] std::shared_ptr<const RasterFont> CreateRasterFont(const FontDescription& description,
                                                                 int32_t pixelsPerInch);

}  // namespace spectrel2::platform
