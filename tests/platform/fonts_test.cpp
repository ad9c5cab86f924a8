// Fonts of the Linux engine, pinned to the files they come from so that the
// pixels are those of known files.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/fonts/face_choice.hpp"
#include "platform/raster/builtin_font.hpp"
#include "platform/raster/font_engine.hpp"
#include "platform/raster/raster_surface.hpp"

namespace spectrel2::platform {
namespace {

constexpr Rgb kInk{255, 255, 255};

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Draws onto a fresh image and returns a copy of its pixels, so two fonts can be compared exactly.
// Text beyond the image is clipped and so not compared.
std::vector<uint32_t> Render(const RasterFont& font, std::string_view text, int32_t width = 80, int32_t height = 30) {
    RasterImage image(width, height);
    font.Draw(image, image.Bounds(), {2, 3}, text, kInk);
    return {image.Pixels().begin(), image.Pixels().end()};
}

TEST(Fonts, SystemFontIsMiscFixed7x14Bold) {
    const auto face = fonts::SystemFace();
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(FileName(face->path), "7x14B.pcf.gz");
    const auto font = SystemFont();
    // Compares the handles: repeated calls must give the same font object, not an equal one.
    EXPECT_EQ(font, SystemFont());
    EXPECT_EQ(font->Describe().face, "System");
    EXPECT_EQ(font->Describe().height, -14);
    EXPECT_EQ(font->CellHeight(), 14);
    EXPECT_EQ(font->Metrics().ascent, 12);
    EXPECT_EQ(font->TextWidth("-00"), 21);
    // The built-in copy, which portable-only builds draw with, is the same font.
    const auto builtin = CreateBuiltinFont(BuiltinFace::System, {});
    const std::string printable = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    // Ten characters of 7 pixels from x = 2 end at 72, inside the 80 pixel image; longer chunks
    // would lose their tail to clipping.
    for (size_t i = 0; i < printable.size(); i += 10) {
        const std::string chunk = printable.substr(i, 10);
        EXPECT_EQ(Render(*font, chunk), Render(*builtin, chunk)) << chunk;
    }
}

struct SmallCase {
    FontDescription description;
    const char* file;
    int32_t cellHeight;
};

TEST(Fonts, SmallFontsResolveToMiscFixedStrikes) {
    // Negative heights ask for an em size, positive ones for a cell height. Zero means a default
    // size: 10 * 96 / 72 = 13.3, so 13. The lower-case name checks that case is ignored.
    const SmallCase cases[] = {
        {{"Small Fonts", -9}, "6x9.pcf.gz", 9},
        {{"small fonts", 9}, "6x9.pcf.gz", 9},
        {{"Small Fonts", -8}, "5x8.pcf.gz", 8},
        {{"Small Fonts", -11}, "6x10.pcf.gz", 10},  // halfway: the smaller strike
        {{"Small Fonts", -1}, "5x7.pcf.gz", 7},
        {{"Small Fonts", -13, 700}, "6x13B.pcf.gz", 13},
        {{"Small Fonts", 0}, "6x13.pcf.gz", 13},  // 10 points at 96 pixels per inch
        {{"Small Fonts", -24}, "12x24.pcf.gz", 24},
    };
    for (const auto& c : cases) {
        const auto choice = fonts::ChooseFace(c.description, 96);
        ASSERT_TRUE(choice.has_value()) << c.file;
        EXPECT_TRUE(choice->bitmap);
        EXPECT_EQ(FileName(choice->path), c.file);
        const auto font = CreateRasterFont(c.description, 96);
        ASSERT_NE(font, nullptr);
        // The font reports the face name that was asked for, not that of the file it was loaded
        // from.
        EXPECT_EQ(font->Describe().face, "Small Fonts");
        EXPECT_EQ(font->CellHeight(), c.cellHeight) << c.file;
    }
}

TEST(Fonts, SmallFontsAtNinePixelsIsTheCrispBitmap) {
    const auto font = CreateRasterFont({"Small Fonts", -9}, 96);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Describe().height, -9);
    // Both widths come from a fixed advance of 6 pixels: 3 * 6 = 18 here and 5 * 6 = 30 below.
    EXPECT_EQ(font->TextWidth("-00"), 18);
    EXPECT_EQ(font->TextWidth("22000"), 30);
    const auto pixels = Render(*font, "-00 Hz 20000");
    // A bitmap strike sets a pixel fully or not at all, so a third value would mean smoothed
    // edges.
    for (const uint32_t p : pixels) ASSERT_TRUE(p == 0 || p == kInk.Pixel()) << "blended pixel " << p;
    EXPECT_EQ(pixels, Render(*CreateBuiltinFont(BuiltinFace::Small, {}), "-00 Hz 20000"));
}

TEST(Fonts, ScalableFacesComeFromFontconfig) {
    const auto regular = fonts::ChooseFace({"DejaVu Sans", -12}, 96);
    ASSERT_TRUE(regular.has_value());
    EXPECT_EQ(FileName(regular->path), "DejaVuSans.ttf");
    EXPECT_FALSE(regular->bitmap);
    const auto bold = fonts::ChooseFace({"DejaVu Sans", -12, 700}, 96);
    ASSERT_TRUE(bold.has_value());
    EXPECT_EQ(FileName(bold->path), "DejaVuSans-Bold.ttf");
    // The bold weight has a file of its own, so no artificial thickening may be applied.
    EXPECT_FALSE(bold->emboldened);
    const auto italic = fonts::ChooseFace({"DejaVu Sans", -12, 400, true}, 96);
    ASSERT_TRUE(italic.has_value());
    EXPECT_EQ(FileName(italic->path), "DejaVuSans-Oblique.ttf");

    const auto font = CreateRasterFont({"DejaVu Sans", -12}, 96);
    EXPECT_EQ(font->Describe().face, "DejaVu Sans");
    EXPECT_EQ(font->Describe().height, -12);
    // Cell height: DejaVu Sans' ascent 1901 and descent 483 of 2048 units, each
    // scaled to 12 pixels and rounded: 11 + 3.
    EXPECT_EQ(font->CellHeight(), 14);
    // A positive height fixes the cell, not the em. By the sums above, an em of 17 would give 16 +
    // 4 = 20.
    const auto byCell = CreateRasterFont({"DejaVu Sans", 20}, 96);
    EXPECT_EQ(byCell->CellHeight(), 20);
    EXPECT_GT(font->TextWidth("-00"), 0);

    // An unknown face still draws, in fontconfig's substitute.
    const auto unknown = CreateRasterFont({"No Such Face Anywhere", -12}, 96);
    // Checked on its own because the next line dereferences the handle.
    ASSERT_NE(unknown, nullptr);
    EXPECT_GT(unknown->TextWidth("abc"), 0);
}

TEST(Fonts, UnderlineAndStrikeoutDrawAcrossTheText) {
    const auto plain = CreateRasterFont({"Small Fonts", -9}, 96);
    const auto underlined = CreateRasterFont({"Small Fonts", -9, 400, false, true}, 96);
    const auto struck = CreateRasterFont({"Small Fonts", -9, 400, false, false, true}, 96);
    RasterImage a(30, 15), b(30, 15), c(30, 15);
    // Spaces leave no ink, so whatever shows up in the other two images is the line itself. Three
    // spaces of 6 pixels make it 18 wide, hence the x < 18 below.
    plain->Draw(a, a.Bounds(), {0, 0}, "   ", kInk);
    underlined->Draw(b, b.Bounds(), {0, 0}, "   ", kInk);
    struck->Draw(c, c.Bounds(), {0, 0}, "   ", kInk);
    for (const uint32_t p : a.Pixels()) EXPECT_EQ(p, 0u);
    const int32_t underlineRow = underlined->Metrics().underlineTop, strikeRow = struck->Metrics().strikeoutTop;
    // The underline must start at or below the baseline, yet inside the cell; the strikeout must
    // start above the baseline.
    EXPECT_GT(underlineRow, underlined->Metrics().ascent - 1);
    EXPECT_LT(underlineRow, underlined->CellHeight());
    EXPECT_LT(strikeRow, struck->Metrics().ascent);
    for (int32_t x = 0; x < 30; ++x) {
        EXPECT_EQ(b.At(x, underlineRow), x < 18 ? kInk.Pixel() : 0u) << x;
        EXPECT_EQ(c.At(x, strikeRow), x < 18 ? kInk.Pixel() : 0u) << x;
    }
}

TEST(Fonts, SurfacesCreateFontsAtTheirPixelsPerInch) {
    RasterSurface surface(144);
    const FontHandle font = surface.CreateFont({"DejaVu Sans", 0});
    ASSERT_NE(font, nullptr);
    // 10 * 144 / 72 = 20, negative because it is an em size.
    EXPECT_EQ(font->Describe().height, -20);  // 10 points at 144 pixels per inch
}

// No size, however absurd, makes a glyph cost more than the largest em
// allows; sizes up to it are realised as asked.
TEST(Fonts, AbsurdSizesRealiseTheLargestEm) {
    const std::string labels = "-0123456789 kHzdB.";
    struct Row {
        FontDescription description;
        int32_t realisedHeight;
    };
    // Covers the limit itself, one past it, and the ends of the integer range. The lowest value is
    // min() + 1, the last one whose negation still fits in 32 bits. The row with max() asks for a
    // cell height and adds every style.
    const Row rows[] = {
        {{"DejaVu Sans", -kLargestFontEm}, -kLargestFontEm},
        {{"DejaVu Sans", -kLargestFontEm - 1}, -kLargestFontEm},
        {{"DejaVu Sans", std::numeric_limits<int32_t>::min() + 1}, -kLargestFontEm},
        {{"DejaVu Sans", std::numeric_limits<int32_t>::max(), 700, true, true, true}, -kLargestFontEm},
        {{"Small Fonts", -1'000'000}, -kLargestFontEm},
    };
    // At most a megabyte per glyph on average (seven at an em of 4096).
    constexpr std::size_t kBytesPerGlyph = std::size_t{1} << 20;
    // A bound independent of kLargestFontEm. The rows follow that constant, so raising it past
    // 1024 would go unnoticed without this check.
    constexpr int32_t kSaneEm = 1024;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description.height);
        const auto font = CreateRasterFont(row.description, 96);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Describe().height, row.realisedHeight);
        EXPECT_GE(font->Describe().height, -kSaneEm);
        EXPECT_LE(font->CellHeight(), 2 * kLargestFontEm);
        EXPECT_GT(font->TextWidth(labels), 0);  // rasterises every glyph
        // A small image with the origin far up and to the left, so that oversized glyphs have to
        // be clipped while drawing.
        RasterImage image(64, 48);
        font->Draw(image, image.Bounds(), {-40, -300}, labels, kInk);
        // Shows that glyphs really were cached; with an empty cache the upper bound below would
        // pass without testing anything.
        EXPECT_GT(font->CachedGlyphBytes(), 0u);
        // The 18 characters are all different, so the cache may hold 18 MiB at most.
        EXPECT_LE(font->CachedGlyphBytes(), labels.size() * kBytesPerGlyph);
    }
}

}  // namespace
}  // namespace spectrel2::platform
