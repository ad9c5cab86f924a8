/*
 * Measures and draws single-byte text with glyphs that are rasterised on first use and then kept
 * in the font's cache. TextWidth and Draw take the mutex once for the whole string and fetch each
 * glyph through GlyphLocked, so a glyph seen while measuring is ready for drawing. Draw moves a
 * 64-bit pen along the text, hands each glyph to DrawGlyph for clipping and blending, and adds the
 * decoration lines last, from the start of the cell to where the pen stopped.
 */
#include "platform/raster/raster_font.hpp"

#include <algorithm>

#include "platform/raster/pixel_ops.hpp"

namespace spectrel2::platform {

namespace {

constexpr uint32_t kFullCoverage = 255;

// Mixes each channel by coverage, rounding to nearest by adding half the divisor: 255 over 0 at
// coverage 128 gives (32640 + 127) / 255 = 128. The top byte comes out 0.
uint32_t Blend(uint32_t under, uint32_t over, uint32_t coverage) {
    auto channel = [&](int shift) {
        const uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        return ((a * coverage + b * (kFullCoverage - coverage) + kFullCoverage / 2) / kFullCoverage) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

void DrawGlyph(RasterImage& target, const Rect& clip, const Glyph& glyph, int64_t x, int64_t y, uint32_t pixel) {
    // Positions stay in 64 bits so that adding the glyph size cannot overflow; once clipped they
    // fit the image's 32-bit columns.
    const int64_t left = std::max<int64_t>(x, clip.left), right = std::min<int64_t>(x + glyph.width, clip.right);
    const int64_t top = std::max<int64_t>(y, clip.top), bottom = std::min<int64_t>(y + glyph.height, clip.bottom);
    for (int64_t col = left; col < right; ++col) {
        // Skips the glyph columns cut off on the left: with x = -2 and clip.left = 0, drawing
        // starts at coverage column 2.
        const uint8_t* coverage = glyph.coverage.data() + (col - x);
        uint32_t* out = target.Column(int32_t(col));
        for (int64_t row = top; row < bottom; ++row) {
            // Coverage is stored by rows but the image by columns, so going down one pixel
            // advances by a whole glyph width.
            const uint32_t c = coverage[(row - y) * glyph.width];
            if (c == kFullCoverage) {
                out[row] = pixel;
            } else if (c != 0) {
                out[row] = Blend(out[row], pixel, c);
            }
        }
    }
}

}  // namespace

RasterFont::RasterFont(FontDescription realised, FontMetrics metrics, TextDecoration decoration,
                       std::unique_ptr<GlyphSource> source)
    : realised_(std::move(realised)), metrics_(metrics), decoration_(decoration), source_(std::move(source)) {}

// The caller must hold mutex_. A filled slot is never replaced, so the reference stays valid as
// long as the font.
const Glyph& RasterFont::GlyphLocked(uint8_t code) const {
    auto& slot = cache_[code];
    if (!slot) slot = std::make_unique<const Glyph>(source_->Rasterise(code));
    return *slot;
}

int32_t RasterFont::TextWidth(std::string_view text) const {
    const std::lock_guard lock(mutex_);
    int64_t width = 0;
    // The cast maps a negative char to its code 128..255, keeping the cache index in range.
    for (const char c : text) width += GlyphLocked(uint8_t(c)).advance;
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

std::size_t RasterFont::CachedGlyphBytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto& glyph : cache_) {
        if (glyph) bytes += glyph->coverage.size();
    }
    return bytes;
}

void RasterFont::Draw(RasterImage& target, const Rect& clip, Point cell, std::string_view text, Rgb colour) const {
    const Rect visible = raster::Intersect(clip, target.Bounds());
    if (visible.IsEmpty() || text.empty()) return;
    const uint32_t pixel = colour.Pixel();
    const std::lock_guard lock(mutex_);
    int64_t penX = cell.x;
    for (const char c : text) {
        const Glyph& glyph = GlyphLocked(uint8_t(c));
        // Stopping here leaves penX at or beyond the visible right edge, so the decoration lines
        // below still reach that edge.
        if (penX >= visible.right) break;  // advances are never negative
        if (glyph.width > 0 && glyph.height > 0) {
            DrawGlyph(target, visible, glyph, penX + glyph.left, int64_t{cell.y} + glyph.top, pixel);
        }
        penX += glyph.advance;
    }
    if (decoration_ == TextDecoration::None) return;
    const auto lineLeft = int32_t(std::clamp<int64_t>(cell.x, INT32_MIN, INT32_MAX));
    const auto lineRight = int32_t(std::clamp<int64_t>(penX, INT32_MIN, INT32_MAX));
    auto line = [&](int32_t top) {
        const int64_t y = int64_t{cell.y} + top;
        const auto lineTop = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
        const auto lineBottom = int32_t(std::clamp<int64_t>(y + metrics_.lineThickness, INT32_MIN, INT32_MAX));
        raster::FillPixels(target, visible, {lineLeft, lineTop, lineRight, lineBottom}, pixel);
    };
    if (HasDecoration(decoration_, TextDecoration::Underline)) line(metrics_.underlineTop);
    if (HasDecoration(decoration_, TextDecoration::Strikeout)) line(metrics_.strikeoutTop);
}

}  // namespace spectrel2::platform
