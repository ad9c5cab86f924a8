// The font engine of portable-only builds, which have no font rasteriser:
// every font is one of the two built-in bitmap faces. "Small Fonts" and any
// request for a character or cell height of up to 10 pixels get the small
// face, everything else the system face.

#include <cstdlib>
#include <string>

#include "platform/ascii.hpp"
#include "platform/raster/builtin_font.hpp"
#include "platform/raster/font_engine.hpp"

namespace spectrel2::platform {

namespace {

constexpr int32_t kLargestSmallHeight = 10;

bool IsSmallFontsFace(const std::string& face) { return EqualIgnoringAsciiCase<char>(face, "Small Fonts"); }

}  // namespace

std::shared_ptr<const RasterFont> SystemFont() {
    // Immutable once made; the initialisation of a function-local static is thread-safe.
    static const std::shared_ptr<const RasterFont> font = CreateBuiltinFont(BuiltinFace::System, {});
    return font;
}

std::shared_ptr<const RasterFont> CreateRasterFont(const FontDescription& description, int32_t /*pixelsPerInch*/) {
    const bool small = IsSmallFontsFace(description.face) ||
                       (description.height != 0 && std::abs(int64_t{description.height}) <= kLargestSmallHeight);
    return CreateBuiltinFont(small ? BuiltinFace::Small : BuiltinFace::System, description);
}

}  // namespace spectrel2::platform
