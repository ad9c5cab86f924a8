#pragma once

// A realised font of the software back end: metrics, a glyph source that
// rasterises single-byte character codes, and a cache that keeps every glyph
// once it has been rasterised. Measuring and drawing are the same for every
// glyph source (FreeType faces, the built-in fallback font).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/colour.hpp"
#include "platform/drawing.hpp"
#include "platform/raster/raster_image.hpp"

namespace spectrel2::platform {

// One rasterised character: coverage 0 (none) to 255 (full), width x height,
// row by row; its top left corner lies `left` pixels right of the pen and
// `top` pixels below the top of the text cell. The pen then moves `advance`.
struct Glyph {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;
};

// Vertical metrics in pixels, downwards from the top of the text cell.
struct FontMetrics {
    int32_t ascent = 0;   // cell top to baseline
    int32_t descent = 0;  // baseline to cell bottom
    int32_t underlineTop = 0;
    int32_t strikeoutTop = 0;
    int32_t lineThickness = 1;
};

enum class TextDecoration : uint8_t { None = 0, Underline = 1, Strikeout = 2 };
constexpr TextDecoration operator|(TextDecoration a, TextDecoration b) {
    return TextDecoration(uint8_t(a) | uint8_t(b));
}
constexpr bool HasDecoration(TextDecoration set, TextDecoration d) { return (uint8_t(set) & uint8_t(d)) != 0; }

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // Rasterises one character code of the font's character set. Called at
    // most once per code and font, never concurrently for one source.
    virtual Glyph Rasterise(uint8_t code) = 0;
};

class RasterFont final : public Font {
public:
    // `realised` is what Describe reports: the face used and the height in
    // pixels (negative: character height).
    RasterFont(FontDescription realised, FontMetrics metrics, TextDecoration decoration,
               std::unique_ptr<GlyphSource> source);

    FontDescription Describe() const override { return realised_; }
    int32_t CellHeight() const override { return metrics_.ascent + metrics_.descent; }
    const FontMetrics& Metrics() const { return metrics_; }

    // The sum of the characters' advances.
    int32_t TextWidth(std::string_view text) const;
    // Draws the text in `colour` with the top left of its cell at `cell`,
    // touching only pixels inside `clip` (within the target's bounds).
    // Partial coverage blends with what is there.
    void Draw(RasterImage& target, const Rect& clip, Point cell, std::string_view text, Rgb colour) const;
    // The coverage bytes of the glyphs rasterised so far.
    std::size_t CachedGlyphBytes() const;

private:
    const Glyph& GlyphLocked(uint8_t code) const;

    FontDescription realised_;
    FontMetrics metrics_;
    TextDecoration decoration_;
    // Fonts are shared between surfaces and threads: the lazily filled cache
    // and the source behind it are guarded together.
    mutable std::mutex mutex_;
    mutable std::unique_ptr<GlyphSource> source_;
    mutable std::array<std::unique_ptr<const Glyph>, 256> cache_;
};

}  // namespace spectrel2::platform
