// The Linux font engine: faces chosen by face_choice, rasterised with
// FreeType. Bitmap strikes draw monochrome, exactly as the file has them;
// scalable faces draw hinted and anti-aliased (256 coverage levels).
// Text bytes are Windows-1252 whatever the character set asked for.
//
// One FreeType library serves the process. It is created on first use and kept
// alive by every face opened from it, so fonts may outlive the engine's own
// reference at exit. Opening and closing faces is serialised by the library's
// mutex; each font loads glyphs only under its own lock (RasterFont's).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/fonts/face_choice.hpp"
#include "platform/raster/builtin_font.hpp"
#include "platform/raster/font_engine.hpp"

namespace spectrel2::platform {

namespace {

constexpr uint8_t kFullCoverage = 255;
constexpr int kSubpixelShift = 6;  // FreeType's 26.6 fixed point
constexpr FT_Pos kHalfPixel = 32, kPixelMinusOne = 63;

// Windows-1252 codes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

FT_ULong Cp1252ToUnicode(uint8_t code) {
    return code >= 0x80 && code <= 0x9F ? kCp1252High[code - 0x80] : code;
}

int32_t PixelsUp(FT_Pos subpixels) { return int32_t((subpixels + kPixelMinusOne) >> kSubpixelShift); }

class Library {
public:
    static std::shared_ptr<Library> Instance() {
        static const std::shared_ptr<Library> library = std::make_shared<Library>();
        return library;
    }
    Library() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~Library() {
        if (library_) FT_Done_FreeType(library_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Face Open(const fonts::FaceChoice& choice) {
        const std::lock_guard lock(mutex_);
        FT_Face face = nullptr;
        if (!library_ || FT_New_Face(library_, choice.path.c_str(), choice.index, &face) != 0) return nullptr;
        return face;
    }
    void Close(FT_Face face) {
        const std::lock_guard lock(mutex_);
        FT_Done_Face(face);
    }

private:
    std::mutex mutex_;
    FT_Library library_ = nullptr;
};

class FreeTypeGlyphs final : public GlyphSource {
public:
    FreeTypeGlyphs(std::shared_ptr<Library> library, FT_Face face, const fonts::FaceChoice& choice, int32_t ascent)
        : library_(std::move(library)), face_(face), choice_(choice), ascent_(ascent) {}
    ~FreeTypeGlyphs() override { library_->Close(face_); }
    FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
    FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

    Glyph Rasterise(uint8_t code) override {
        Glyph glyph;
        const FT_UInt index = FT_Get_Char_Index(face_, Cp1252ToUnicode(code));
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) return glyph;
        FT_GlyphSlot slot = face_->glyph;
        if (choice_.slanted && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
        const bool outlineBold = choice_.emboldened && slot->format == FT_GLYPH_FORMAT_OUTLINE;
        if (outlineBold) FT_GlyphSlot_Embolden(slot);
        const FT_Render_Mode mode = choice_.bitmap ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mode) != 0) return glyph;

        glyph.advance = int32_t((slot->advance.x + kHalfPixel) >> kSubpixelShift);
        glyph.left = slot->bitmap_left;
        glyph.top = ascent_ - slot->bitmap_top;
        const FT_Bitmap& bitmap = slot->bitmap;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;  // colour glyphs: advance only
        glyph.width = int32_t(bitmap.width);
        glyph.height = int32_t(bitmap.rows);
        glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.height));
        for (int32_t y = 0; y < glyph.height; ++y) {
            // A negative pitch stores the rows bottom up.
            const ptrdiff_t rowIndex = bitmap.pitch >= 0 ? y : glyph.height - 1 - y;
            const unsigned char* row = bitmap.buffer + rowIndex * std::abs(bitmap.pitch);
            for (int32_t x = 0; x < glyph.width; ++x) {
                const uint8_t c = mono ? ((row[x / 8] >> (7 - x % 8)) & 1 ? kFullCoverage : 0) : row[x];
                glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)] = c;
            }
        }
        if (choice_.emboldened && !outlineBold) EmboldenGlyph(glyph);
        return glyph;
    }

private:
    std::shared_ptr<Library> library_;
    FT_Face face_;
    fonts::FaceChoice choice_;
    int32_t ascent_;
};

struct FaceSize {
    int32_t characterHeight;  // the em size in pixels
    int32_t ascent;
    int32_t descent;
};

// Sizes the face. A bitmap face takes its strike nearest to `pixels`. A
// scalable face's cell is its Windows ascent plus descent (the OS/2 table's,
// else the face's own), each scaled and rounded to nearest; `cellHeight`
// sizes the em so that the cell comes to `pixels`.
FaceSize SizeFace(FT_Face face, int32_t pixels, bool cellHeight) {
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            if (std::abs(face->available_sizes[i].height - pixels) <
                std::abs(face->available_sizes[best].height - pixels)) {
                best = i;
            }
        }
        FT_Select_Size(face, best);
        return {face->available_sizes[best].height, PixelsUp(face->size->metrics.ascender),
                std::max(0, PixelsUp(-face->size->metrics.descender))};
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool windowsMetrics = os2 && os2->usWinAscent + os2->usWinDescent > 0;
    const int64_t ascentUnits = windowsMetrics ? os2->usWinAscent : face->ascender;
    const int64_t descentUnits = windowsMetrics ? os2->usWinDescent : -int64_t{face->descender};
    const int64_t unitsPerEm = std::max<int64_t>(face->units_per_EM, 1);
    int64_t em = pixels;
    const int64_t cellUnits = ascentUnits + descentUnits;
    if (cellHeight && cellUnits > 0) em = (int64_t{pixels} * unitsPerEm + cellUnits / 2) / cellUnits;
    em = std::clamp<int64_t>(em, 1, kLargestFontEm);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
    auto scaled = [&](int64_t units) { return int32_t(std::max<int64_t>(0, (units * em + unitsPerEm / 2) / unitsPerEm)); };
    return {int32_t(em), scaled(ascentUnits), scaled(descentUnits)};
}

std::shared_ptr<const RasterFont> OpenFont(const fonts::FaceChoice& choice, const FontDescription& requested,
                                           int32_t pixels) {
    auto library = Library::Instance();
    FT_Face face = library->Open(choice);
    if (!face) return nullptr;
    const auto [characterHeight, ascent, descent] = SizeFace(face, pixels, requested.height > 0);
    // Decorations: one pixel below the baseline (on it when there is no
    // descent), and a third of the way down from the ascent.
    constexpr int32_t kLineThicknessDivisor = 16;
    const FontMetrics metrics{ascent, descent, descent >= 2 ? ascent + 1 : ascent, ascent - ascent / 3,
                              std::max(1, (ascent + descent) / kLineThicknessDivisor)};
    FontDescription realised = requested;
    realised.face = choice.family;
    realised.height = -characterHeight;
    TextDecoration decoration = TextDecoration::None;
    if (requested.underline) decoration = decoration | TextDecoration::Underline;
    if (requested.strikeout) decoration = decoration | TextDecoration::Strikeout;
    return std::make_shared<RasterFont>(std::move(realised), metrics, decoration,
                                        std::make_unique<FreeTypeGlyphs>(std::move(library), face, choice, ascent));
}

}  // namespace

std::shared_ptr<const RasterFont> SystemFont() {
    // Immutable once made; the initialisation of a function-local static is thread-safe.
    static const std::shared_ptr<const RasterFont> font = [] {
        const auto face = fonts::SystemFace();
        auto opened = face ? OpenFont(*face, FontDescription{"System", 0}, 0) : nullptr;
        return opened ? opened : CreateBuiltinFont(BuiltinFace::System, {});
    }();
    return font;
}

std::shared_ptr<const RasterFont> CreateRasterFont(const FontDescription& description, int32_t pixelsPerInch) {
    const int32_t pixels = fonts::RequestedPixels(description, pixelsPerInch);
    if (const auto choice = fonts::ChooseFace(description, pixelsPerInch)) {
        if (auto font = OpenFont(*choice, description, pixels)) return font;
    }
    // No usable font file at all: the built-in faces still draw text.
    constexpr int32_t kLargestSmallHeight = 10;
    return CreateBuiltinFont(pixels <= kLargestSmallHeight ? BuiltinFace::Small : BuiltinFace::System, description);
}

}  // namespace spectrel2::platform
