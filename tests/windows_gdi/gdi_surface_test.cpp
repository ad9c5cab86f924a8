// The graphics interface's drawing surface: every operation the renderer uses
// draws exactly what the software rasteriser draws (both follow the same
// rules: fills exclude the right column and bottom row, lines leave out their
// end point and break ties toward the smaller coordinate, stretches repeat or
// drop whole rows), and the surface keeps the contract of platform::Surface.

#include "platform/windows/gdi/gdi_surface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/drawing.hpp"
#include "tests/windows_gdi/pixel_diff.hpp"

namespace spectrel2::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::Rgb;
using platform::Size;
using platform::Surface;

constexpr Size kCanvas{16, 12};
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 200, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

using Drawing = std::function<void(Surface& target)>;

// A black canvas of `size` on a surface of one back end, drawn on, read back.
std::vector<uint32_t> Draw(std::unique_ptr<Surface> surface, const Drawing& drawing, Size size = kCanvas) {
    EXPECT_NE(surface, nullptr);
    if (!surface) return {};
    auto image = surface->CreateCompatibleImage(size.width, size.height);
    EXPECT_NE(image, nullptr);
    if (!image) return {};
    surface->SelectImage(image);
    surface->SetBackgroundColour(kBlack);
    surface->FillRect({0, 0, size.width, size.height});
    drawing(*surface);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size.width * size.height));
    EXPECT_TRUE(image->ReadPixels(pixels));
    return pixels;
}

std::unique_ptr<Surface> RasterSurface() { return platform::CreateMemorySurface(); }
std::unique_ptr<Surface> GdiSurface() { return platform::gdi::CreateMemorySurface(); }

void Fill(Surface& s, Rgb colour, Rect rect) {
    s.SetBackgroundColour(colour);
    s.FillRect(rect);
}

void Polyline(Surface& s, Rgb colour, std::initializer_list<Point> points) {
    s.SelectPen({colour});
    bool first = true;
    for (Point p : points) {
        if (first) {
            s.MoveTo(p);
        } else {
            s.LineTo(p);
        }
        first = false;
    }
}

// A vertical strip of `rows` distinct colours on a surface compatible with `s`.
std::unique_ptr<Surface> Strip(Surface& s, int32_t rows) {
    auto strip = s.CreateCompatibleSurface();
    strip->SelectImage(strip->CreateCompatibleImage(1, rows));
    for (int32_t row = 0; row < rows; ++row) {
        Fill(*strip, {uint8_t(10 + row * 7), uint8_t(250 - row * 5), uint8_t(row * 3)}, {0, row, 1, row + 1});
    }
    return strip;
}

struct DrawingCase {
    const char* name;
    Drawing drawing;
};

const std::vector<DrawingCase>& DrawingCases() {
    static const std::vector<DrawingCase> cases = {
        {"fills inside, across the edges, inverted and empty",
         [](Surface& s) {
             Fill(s, kRed, {2, 3, 7, 5});
             Fill(s, kGreen, {-4, 8, 3, 20});
             Fill(s, kBlue, {12, -2, 30, 2});
             Fill(s, kWhite, {9, 9, 5, 11});   // right < left
             Fill(s, kWhite, {10, 6, 10, 9});  // no columns
         }},
        {"a fill ignores the background mode",
         [](Surface& s) {
             s.SetBackgroundMode(platform::BackgroundMode::Transparent);
             Fill(s, kRed, {1, 1, 6, 4});
         }},
        {"horizontal, vertical and single-point lines",
         [](Surface& s) {
             Polyline(s, kRed, {{1, 1}, {10, 1}});
             Polyline(s, kGreen, {{3, 10}, {3, 2}});
             Polyline(s, kBlue, {{12, 5}, {12, 5}});
         }},
        {"diagonals in all four directions",
         [](Surface& s) {
             Polyline(s, kRed, {{0, 0}, {8, 8}});
             Polyline(s, kGreen, {{15, 0}, {7, 8}});
             Polyline(s, kBlue, {{8, 11}, {0, 3}});
             Polyline(s, kWhite, {{9, 11}, {14, 6}});
         }},
        {"shallow and steep lines with half-way ties, both ways",
         [](Surface& s) {
             Polyline(s, kRed, {{0, 0}, {6, 3}});
             Polyline(s, kGreen, {{6, 6}, {0, 3}});
             Polyline(s, kBlue, {{9, 0}, {12, 6}});
             Polyline(s, kWhite, {{15, 11}, {13, 7}});
             Polyline(s, kRed, {{1, 11}, {14, 9}});
         }},
        {"a path of joined lines, as the bevelled border draws it",
         [](Surface& s) {
             Polyline(s, kWhite, {{15, 0}, {15, 11}, {0, 11}});
             s.SelectPen({kRed});
             s.LineTo({0, 0});
             s.LineTo({15, 0});
         }},
        {"lines reaching far outside the surface",
         [](Surface& s) {
             Polyline(s, kRed, {{-20, -7}, {30, 13}});
             Polyline(s, kGreen, {{5, -40}, {9, 60}});
             Polyline(s, kBlue, {{-1000, 6}, {1000, 7}});
         }},
        {"a curve of many short lines",
         [](Surface& s) {
             s.SelectPen({kGreen});
             s.MoveTo({0, 6});
             const int ys[] = {6, 2, 9, 11, 0, 5, 5, 7, 3, 10, 1, 8, 4, 6, 11, 2};
             for (int x = 1; x < 16; ++x) s.LineTo({x, ys[x]});
         }},
        {"plain copies, also across the edges",
         [](Surface& s) {
             auto source = Strip(s, 12);
             s.CopyFrom({2, 0}, {1, 12}, *source, {0, 0});
             s.CopyFrom({5, 4}, {1, 12}, *source, {0, 0});
             s.CopyFrom({8, -3}, {1, 6}, *source, {0, 2});
         }},
        {"stretches by whole factors and one to one",
         [](Surface& s) {
             auto strip = Strip(s, 4);
             s.SetStretchMode(platform::StretchMode::ColourOnColour);
             s.StretchFrom({1, 0, 2, 12}, *strip, {0, 0, 1, 4});
             s.StretchFrom({3, 0, 4, 8}, *strip, {0, 0, 1, 4});
             s.StretchFrom({5, 2, 6, 6}, *strip, {0, 0, 1, 4});
             s.StretchFrom({7, 3, 8, 5}, *strip, {0, 1, 1, 3});
         }},
    };
    return cases;
}

TEST(GdiSurface, DrawsWhatTheSoftwareRasteriserDraws) {
    for (const DrawingCase& c : DrawingCases()) {
        SCOPED_TRACE(c.name);
        const auto expected = Draw(RasterSurface(), c.drawing);
        const auto actual = Draw(GdiSurface(), c.drawing);
        ASSERT_EQ(actual.size(), expected.size());
        const PixelDiff diff = ComparePixels(expected, actual, kCanvas);
        EXPECT_EQ(diff.count, 0) << Describe(diff);
    }
}

// Which source rows survive a shrink is the back end's choice: the two back
// ends differ there (the rasteriser and the system pick different rows of
// the gradient strip for most heights). Both keep to nearest neighbour:
// every destination row is one whole source row, in order, a shrink keeps
// distinct rows and an enlargement repeats each row evenly.
TEST(GdiSurface, StretchesByNearestNeighbour) {
    constexpr int32_t kRows = 500;
    // The small heights, those near the cache's 500 rows, and enlargements.
    std::vector<int32_t> heights;
    for (int32_t h = 1; h <= 40; ++h) heights.push_back(h);
    for (int32_t h = 470; h <= 530; ++h) heights.push_back(h);
    heights.push_back(1200);
    const Size canvas{static_cast<int32_t>(heights.size()), 1200};

    for (auto make : {&RasterSurface, &GdiSurface}) {
        const auto pixels = Draw(
            make(),
            [&](Surface& s) {
                auto strip = s.CreateCompatibleSurface();
                strip->SelectImage(strip->CreateCompatibleImage(1, kRows));
                for (int32_t row = 0; row < kRows; ++row) {
                    // Row r is coded in the red and green bytes; blue marks a strip pixel.
                    Fill(*strip, {uint8_t(row >> 8), uint8_t(row), 255}, {0, row, 1, row + 1});
                }
                s.SetStretchMode(platform::StretchMode::ColourOnColour);
                for (std::size_t j = 0; j < heights.size(); ++j) {
                    const auto x = static_cast<int32_t>(j);
                    s.StretchFrom({x, 0, x + 1, heights[j]}, *strip, {0, 0, 1, kRows});
                }
            },
            canvas);
        for (std::size_t j = 0; j < heights.size(); ++j) {
            const int32_t h = heights[j];
            SCOPED_TRACE(::testing::Message() << "height " << h << (make == &GdiSurface ? " (system)" : " (raster)"));
            std::vector<int32_t> repeats(kRows, 0);
            int32_t previous = -1;
            for (int32_t y = 0; y < h; ++y) {
                const uint32_t p = pixels[static_cast<std::size_t>(y * canvas.width) + j];
                ASSERT_EQ(p & 0xFF, 0xFFu) << "row " << y << " is not a strip row: " << std::hex << p;
                const auto row = static_cast<int32_t>(p >> 8 & 0xFFFF);
                ASSERT_LT(row, kRows);
                ASSERT_GE(row, previous) << "row " << y;
                previous = row;
                ++repeats[static_cast<std::size_t>(row)];
            }
            const auto [fewest, most] = std::minmax_element(repeats.begin(), repeats.end());
            if (h <= kRows) {
                EXPECT_EQ(*most, 1);
            } else {
                EXPECT_GE(*fewest, h / kRows);
                EXPECT_LE(*most, h / kRows + 1);
            }
        }
    }
}

TEST(GdiSurface, NewSurfaceStateAndSelections) {
    auto surface = GdiSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->PixelsPerInchY(), 96);

    // The system font is selected at first and comes back from the first selection.
    const Size probe = surface->MeasureText("-00");
    EXPECT_GT(probe.width, 0);
    auto font = surface->CreateFont({"Small Fonts", -9});
    ASSERT_NE(font, nullptr);
    auto system = surface->SelectFont(font);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->CellHeight(), probe.height);
    EXPECT_EQ(surface->SelectFont(system), font);
    EXPECT_EQ(surface->MeasureText("-00"), probe);

    // What cannot be selected leaves the selection as it was.
    EXPECT_EQ(surface->SelectFont(nullptr), nullptr);
    EXPECT_EQ(surface->SelectFont(RasterSurface()->CreateFont({"Small Fonts", -9})), nullptr);
    EXPECT_EQ(surface->SelectImage(RasterSurface()->CreateCompatibleImage(4, 4)), nullptr);
    EXPECT_EQ(surface->MeasureText("-00"), probe);

    // A bitmap belongs to one surface at a time.
    auto image = surface->CreateCompatibleImage(4, 4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(surface->SelectImage(image), nullptr);
    auto other = surface->CreateCompatibleSurface();
    EXPECT_EQ(other->SelectImage(image), nullptr);
    EXPECT_EQ(surface->SelectImage(nullptr), image);
    EXPECT_EQ(other->SelectImage(image), nullptr);  // nothing was selected there before
    Fill(*other, kRed, {0, 0, 4, 4});
    std::vector<uint32_t> pixels(16);
    ASSERT_TRUE(image->ReadPixels(pixels));
    EXPECT_EQ(pixels[5], kRed.Pixel());
    std::vector<uint32_t> tooFew(15);
    EXPECT_FALSE(image->ReadPixels(tooFew));
    std::vector<uint8_t> rgb = {7};
    image->AppendRgbRows(rgb);
    ASSERT_EQ(rgb.size(), 1u + 3 * 16);
    EXPECT_EQ(rgb[0], 7);
    EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + 1, rgb.begin() + 4)), (std::vector<uint8_t>{255, 0, 0}));

    // Pens come back as they went in.
    EXPECT_EQ(surface->SelectPen({kRed}), platform::Pen{kBlack});
    EXPECT_EQ(surface->SelectPen({kBlue}), platform::Pen{kRed});
}

TEST(GdiSurface, RefusesImagesItCannotMake) {
    auto surface = GdiSurface();
    for (Size size : {Size{0, 5}, Size{5, 0}, Size{-1, 5}, Size{1 << 20, 1 << 20}}) {
        EXPECT_EQ(surface->CreateCompatibleImage(size.width, size.height), nullptr) << size.width << "x" << size.height;
    }
}

TEST(GdiSurface, FontsReportWhatTheMapperRealised) {
    auto surface = GdiSurface();
    auto font = surface->CreateFont({"Small Fonts", -9});
    ASSERT_NE(font, nullptr);
    const platform::FontDescription realised = font->Describe();
    EXPECT_FALSE(realised.face.empty());
    EXPECT_EQ(realised.height, -9);
    EXPECT_EQ(realised.weight, 400);
    surface->SelectFont(font);
    for (const char* text : {"", "-00", "22000", "Hz"}) {
        EXPECT_EQ(surface->MeasureText(text).height, font->CellHeight()) << '"' << text << '"';
    }
    EXPECT_GT(surface->MeasureText("22000").width, surface->MeasureText("-00").width);
}

// Opaque text paints exactly its measured cell; transparent text paints only
// glyphs; centred text stands on its x.
TEST(GdiSurface, TextPaintsItsCell) {
    struct Case {
        platform::TextAlign align;
        Point at;
        int32_t left;  // of the cell, for the text measured below
    };
    auto measure = GdiSurface();
    const Size cell = measure->MeasureText("-00");
    ASSERT_LT(cell.width, 40);
    for (const Case c : {Case{platform::TextAlign::LeftTop, {3, 2}, 3},
                         Case{platform::TextAlign::CentreTop, {30, 2}, 30 - cell.width / 2}}) {
        const Size canvas{64, cell.height + 4};
        const auto opaque = Draw(
            GdiSurface(),
            [&](Surface& s) {
                s.SetBackgroundColour(kRed);
                s.SetTextColour(kWhite);
                s.SetTextAlign(c.align);
                s.DrawText(c.at, "-00");
            },
            canvas);
        const auto transparent = Draw(
            GdiSurface(),
            [&](Surface& s) {
                s.SetBackgroundMode(platform::BackgroundMode::Transparent);
                s.SetTextColour(kWhite);
                s.SetTextAlign(c.align);
                s.DrawText(c.at, "-00");
            },
            canvas);
        int32_t glyphPixels = 0;
        for (int32_t y = 0; y < canvas.height; ++y) {
            for (int32_t x = 0; x < canvas.width; ++x) {
                const auto i = static_cast<std::size_t>(y * canvas.width + x);
                const bool inCell = x >= c.left && x < c.left + cell.width && y >= c.at.y && y < c.at.y + cell.height;
                EXPECT_EQ(opaque[i] != kBlack.Pixel(), inCell) << x << "," << y;
                if (!inCell) {
                    EXPECT_EQ(transparent[i], kBlack.Pixel()) << x << "," << y;
                }
                if (transparent[i] != kBlack.Pixel()) ++glyphPixels;
            }
        }
        EXPECT_GT(glyphPixels, 0);
    }
}

// Host colours go through the system's own translation: its current system
// colours, plain and palette-relative values as they are, and black for
// what names no colour.
TEST(GdiSurface, TranslatesHostColoursWithTheSystem) {
    auto surface = GdiSurface();
    const auto system = [](int index) {
        const COLORREF c = GetSysColor(index);
        return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
    };
    const struct {
        platform::HostColour colour;
        Rgb expected;
    } cases[] = {
        {0x00123456u, {0x56, 0x34, 0x12}},
        {0x02123456u, {0x56, 0x34, 0x12}},
        {0x8000000Fu, system(COLOR_BTNFACE)},
        {0x80000010u, system(COLOR_BTNSHADOW)},
        {0x80000012u, system(COLOR_BTNTEXT)},
        {0x80000014u, system(COLOR_BTNHIGHLIGHT)},
        {0x800000FFu, kBlack},
        {0x01000005u, kBlack},
        {0x05123456u, kBlack},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surface->TranslateColour(c.colour), c.expected) << std::hex << c.colour;
    }
}

}  // namespace
}  // namespace spectrel2::testing
