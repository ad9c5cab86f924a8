#pragma once

// Two fixed bitmap fonts compiled into the library, so that text always has a
// font: copies of X11 misc-fixed strikes (public domain) for the printable
// ASCII codes 0x20 to 0x7E; every other code draws as '?'.
//   System: misc-fixed 7x14 bold, cell 7 x 14 (ascent 12, descent 2); "-00"
//           measures 21 x 14.
//   Small:  misc-fixed 6x9, cell 6 x 9 (ascent 7, descent 2); "-00"
//           measures 18 x 9.
// They are the whole of the portable-only font engine and the last resort of
// the others.

#include <memory>

#include "platform/drawing.hpp"
#include "platform/raster/raster_font.hpp"

namespace spectrel2::platform {

enum class BuiltinFace { System, Small };

// The face's name as Describe reports it: "System" or "Small Fonts".
const char* BuiltinFaceName(BuiltinFace face);

// The face at its one size. Weight 600 or more draws a synthetic bold (every
// glyph doubled one pixel to the right, one pixel wider); underline and
// strikeout are drawn; italic is not available and is reported off.
std::shared_ptr<const RasterFont> CreateBuiltinFont(BuiltinFace face, const FontDescription& requested);

// Synthetic bold of a glyph: each row ORed with itself shifted one pixel to
// the right; the glyph and its advance grow by one pixel.
void EmboldenGlyph(Glyph& glyph);

}  // namespace spectrel2::platform
