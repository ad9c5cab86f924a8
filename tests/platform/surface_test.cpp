/*
 * Drives the software drawing back end and checks the result pixel by pixel: surface state and
 * what selections return, fills, lines, text placement, copies between surfaces, and surfaces
 * handed out by windows. The drawing tests mostly start from a Canvas, whose image is all blue,
 * paint in another colour, then use Extent to find the rectangle that changed. The window tests
 * acquire surfaces, draw, release them and read the shared pixels, so the point at which a surface
 * is released matters as much as what it draws.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_window.hpp"
#include "platform/raster/font_engine.hpp"
#include "platform/raster/raster_surface.hpp"
#include "platform/raster/window_surfaces.hpp"

namespace spectrel2::platform {
namespace {

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// An off-screen surface with a width x height image selected.
struct Canvas {
    // The image is selected before the fill, because a surface without one draws nothing. Blue
    // stays the background colour afterwards, so a test must choose another colour for its drawing
    // to show.
    explicit Canvas(int32_t width = 40, int32_t height = 30) {
        surface = CreateMemorySurface();
        image = std::dynamic_pointer_cast<RasterImage>(surface->CreateCompatibleImage(width, height));
        surface->SelectImage(image);
        surface->SetBackgroundColour(kBlue);
        surface->FillRect({0, 0, width, height});
    }
    uint32_t At(int32_t x, int32_t y) const { return image->At(x, y); }
    // The smallest rectangle holding every pixel that is not `paper`.
    Rect Extent(Rgb paper) const {
        // The rectangle starts inside out, so the first differing pixel sets all four sides; if no
        // pixel differs it stays that way. Right and bottom are exclusive, hence the + 1: a lone
        // pixel at (2, 1) gives {2, 1, 3, 2}.
        Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < image->Height(); ++y)
            for (int32_t x = 0; x < image->Width(); ++x)
                if (At(x, y) != paper.Pixel()) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                                                    std::max(r.bottom, y + 1)};
        return r;
    }
    std::unique_ptr<Surface> surface;
    std::shared_ptr<RasterImage> image;
};

TEST(RasterSurface, StartsWithTheDocumentedState) {
    RasterSurface surface;
    EXPECT_EQ(surface.Target(), nullptr);
    // Compares addresses: a new surface uses the shared system font object itself, not an equal
    // font.
    EXPECT_EQ(&surface.CurrentFont(), SystemFont().get());
    EXPECT_EQ(surface.CurrentPen(), (Pen{Rgb{0, 0, 0}}));
    EXPECT_EQ(surface.BackgroundColour(), (Rgb{255, 255, 255}));
    EXPECT_EQ(surface.CurrentBackgroundMode(), BackgroundMode::Opaque);
    EXPECT_EQ(surface.TextColour(), (Rgb{0, 0, 0}));
    EXPECT_EQ(surface.CurrentTextAlign(), TextAlign::LeftTop);
    EXPECT_EQ(surface.PenPosition(), (Point{0, 0}));
    EXPECT_EQ(surface.PixelsPerInchY(), 96);
    EXPECT_EQ(RasterSurface(120).PixelsPerInchY(), 120);
    EXPECT_EQ(RasterSurface(120).CreateCompatibleSurface()->PixelsPerInchY(), 120);
    // A negative resolution falls back to 96.
    EXPECT_EQ(RasterSurface(-3).PixelsPerInchY(), 96);
}

TEST(RasterSurface, DrawsNothingWithoutAnImageAndSelectionsReturnThePrevious) {
    RasterSurface surface;
    surface.FillRect({0, 0, 10, 10});
    surface.LineTo({5, 5});
    surface.DrawText({0, 0}, "text");
    // LineTo moves the pen even when there is no image to draw on.
    EXPECT_EQ(surface.PenPosition(), (Point{5, 5}));

    const ImageHandle first = surface.CreateCompatibleImage(4, 4), second = surface.CreateCompatibleImage(2, 2);
    EXPECT_EQ(surface.SelectImage(first), nullptr);
    EXPECT_EQ(surface.SelectImage(second), first);
    EXPECT_EQ(surface.SelectImage(nullptr), second);
    EXPECT_EQ(surface.Target(), nullptr);

    const FontHandle system = SystemFont();
    const FontHandle other = surface.CreateFont({"Small Fonts", -9});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(surface.SelectFont(other), system);
    EXPECT_EQ(surface.SelectFont(nullptr), nullptr);  // refused: the font stays
    // Getting `other` back shows that the null selection above left it in place.
    EXPECT_EQ(surface.SelectFont(system), other);
    EXPECT_EQ(surface.SelectPen({kRed}), (Pen{Rgb{0, 0, 0}}));
    EXPECT_EQ(surface.SelectPen({kGreen}), (Pen{kRed}));
}

TEST(RasterSurface, FillIgnoresBackgroundModeAndLinesMoveThePen) {
    Canvas canvas(8, 8);
    canvas.surface->SetBackgroundMode(BackgroundMode::Transparent);
    canvas.surface->SetBackgroundColour(kRed);
    canvas.surface->FillRect({1, 1, 3, 2});
    // Transparent mode does not stop a fill: columns 1 and 2 of row 1 turn red.
    EXPECT_EQ(canvas.Extent(kBlue), (Rect{1, 1, 3, 2}));
    EXPECT_EQ(canvas.At(2, 1), kRed.Pixel());

    Canvas lines(8, 8);
    lines.surface->SelectPen({kGreen});
    lines.surface->MoveTo({1, 6});
    lines.surface->LineTo({6, 6});
    lines.surface->LineTo({6, 1});
    // The first line covers x 1 to 5 on row 6. The second starts at the corner (6, 6) and climbs
    // to y 2, leaving out (6, 1), so the extent begins at row 2.
    EXPECT_EQ(lines.Extent(kBlue), (Rect{1, 2, 7, 7}));
    EXPECT_EQ(lines.At(6, 6), kGreen.Pixel());  // the corner, drawn by the second line
    EXPECT_EQ(lines.At(6, 1), kBlue.Pixel());   // the last end point is left out
}

TEST(RasterSurface, MeasuresInTheCurrentFont) {
    RasterSurface surface;
    // The system font is a 7 x 14 fixed cell.
    EXPECT_EQ(surface.MeasureText("-00"), (Size{21, 14}));
    // Empty text has no width but keeps the height of a line.
    EXPECT_EQ(surface.MeasureText(""), (Size{0, 14}));
    EXPECT_EQ(surface.MeasureText("Hz"), (Size{14, 14}));
    // The default scale font: a 6 x 9 bitmap cell with every font engine.
    const FontHandle small = surface.CreateFont({"Small Fonts", -9});
    ASSERT_NE(small, nullptr);
    surface.SelectFont(small);
    EXPECT_EQ(surface.MeasureText("-00"), (Size{18, 9}));
    EXPECT_EQ(small->Describe().face, "Small Fonts");
    EXPECT_EQ(small->Describe().height, -9);
}

TEST(RasterSurface, TextAlignmentPlacesTheOpaqueCell) {
    // `at` is the point given to DrawText, `cell` the part of the text's rectangle expected on the
    // canvas. Right: 30 - 21 = 9, so x runs 9 to 30. Baseline: 20 - 12 = 8, so y runs 8 to 22.
    // Centred on x 0 it would start at -10, which leaves 0 to 11.
    struct Case {
        TextAlign align;
        Point at;
        Rect cell;
    };
    // "-00" is 21 x 14 in the system font; the centre form starts at x - 21 / 2.
    const Case cases[] = {
        {TextAlign::LeftTop, {5, 3}, {5, 3, 26, 17}},
        {TextAlign::CentreTop, {20, 3}, {10, 3, 31, 17}},
        {TextAlign::CentreTop, {0, 10}, {0, 10, 11, 24}},  // clipped on the left
        {static_cast<TextAlign>(2), {30, 0}, {9, 0, 30, 14}},   // right
        {static_cast<TextAlign>(8), {0, 20}, {0, 6, 21, 20}},   // bottom
        {static_cast<TextAlign>(0x18), {0, 20}, {0, 8, 21, 22}},  // baseline, ascent 12
    };
    for (const auto& c : cases) {
        // Each case needs a fresh canvas, as Extent would also count the text of the case before.
        Canvas canvas;
        canvas.surface->SetBackgroundColour(kRed);
        canvas.surface->SetTextColour(kGreen);
        canvas.surface->SetTextAlign(c.align);
        canvas.surface->DrawText(c.at, "-00");
        // Red paper and green ink both differ from blue, so Extent measures the whole opaque cell
        // and not just the glyphs.
        EXPECT_EQ(canvas.Extent(kBlue), c.cell) << static_cast<uint32_t>(c.align);
    }
}

TEST(RasterSurface, TransparentTextLeavesTheBackground) {
    Canvas canvas;
    canvas.surface->SetBackgroundColour(kRed);
    canvas.surface->SetTextColour(kGreen);
    canvas.surface->SetBackgroundMode(BackgroundMode::Transparent);
    canvas.surface->DrawText({2, 2}, "-00");
    const Rect ink = canvas.Extent(kBlue);
    ASSERT_FALSE(ink.IsEmpty());
    // The cell spans x 2 to 2 + 21 = 23. Glyphs need not touch its edges, so the ink is only
    // bounded by it.
    EXPECT_GE(ink.left, 2);
    EXPECT_LE(ink.right, 23);
    // Red would mean the cell was filled, and any other colour that glyph edges were blended.
    for (const uint32_t p : canvas.image->Pixels()) EXPECT_TRUE(p == kBlue.Pixel() || p == kGreen.Pixel());
    // Adding the text's size to such positions can pass the int32_t range. No picture is expected;
    // the calls just have to return.
    canvas.surface->DrawText({INT32_MIN, INT32_MAX}, "far away");
    canvas.surface->DrawText({INT32_MAX, INT32_MIN}, "far away");
}

TEST(RasterSurface, CopiesAndStretchesBetweenSurfaces) {
    Canvas source(4, 4), target(6, 6);
    source.surface->SetBackgroundColour(kRed);
    source.surface->FillRect({1, 1, 3, 3});
    // The 4 x 4 copy would reach column and row 7, past the 6 x 6 target, and is cut there. The
    // red square at {1, 1, 3, 3} moves by 3 to {4, 4, 6, 6}.
    target.surface->CopyFrom({3, 3}, {4, 4}, *source.surface, {0, 0});
    EXPECT_EQ(target.Extent(kBlue), (Rect{4, 4, 6, 6}));

    Canvas stretched(8, 8);
    stretched.surface->SetStretchMode(StretchMode::ColourOnColour);
    // Doubling the size takes the red square from {1, 1, 3, 3} to {2, 2, 6, 6}.
    stretched.surface->StretchFrom({0, 0, 8, 8}, *source.surface, {0, 0, 4, 4});
    EXPECT_EQ(stretched.Extent(kBlue), (Rect{2, 2, 6, 6}));

    RasterSurface empty;  // no image: nothing to copy from
    stretched.surface->CopyFrom({0, 0}, {8, 8}, empty, {0, 0});
    stretched.surface->StretchFrom({0, 0, 8, 8}, empty, {0, 0, 1, 1});
    EXPECT_EQ(stretched.Extent(kBlue), (Rect{2, 2, 6, 6}));
}

// A window's surfaces: the first out lives in the window's storage, any more
// on the heap; released in either order, the last one tells the window once.
TEST(WindowSurfaces, SurfacesOutAtOnceEachDrawAndTheLastReleasedTellsTheWindow) {
    auto pixels = std::make_shared<RasterImage>(4, 4);
    int told = 0;
    // The callback holds a reference to `told`, which therefore has to outlive every surface.
    auto surfaces = WindowSurfaces::Create(pixels, 96, [&told] { ++told; });
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first released first" : "second released first");
        // The count runs on over both rounds, so each round compares with its own start.
        const int before = told;
        auto first = surfaces->Acquire({0, 0, 4, 4});
        // The second surface may draw only in the top left 2 x 2 part, so its 4 x 4 fill below is
        // cut to that quarter.
        auto second = surfaces->Acquire({0, 0, 2, 2});
        EXPECT_EQ(surfaces->Outstanding(), 2);
        EXPECT_EQ(first->DeferredWindowSize(), (Size{4, 4}));
        first->SetBackgroundColour(kRed);
        first->FillRect({0, 0, 4, 4});
        second->SetBackgroundColour(kGreen);
        second->FillRect({0, 0, 4, 4});
        (firstGoesFirst ? first : second).reset();
        EXPECT_EQ(told, before);
        (firstGoesFirst ? second : first).reset();
        EXPECT_EQ(told, before + 1);
        EXPECT_EQ(surfaces->Outstanding(), 0);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                // Green was filled after red, so it wins in its quarter whichever surface is
                // released first.
                ASSERT_EQ(pixels->At(x, y), (x < 2 && y < 2 ? kGreen : kRed).Pixel()) << x << "," << y;
            }
        }
    }
    // A surface keeps its window's storage while it is out.
    auto late = surfaces->Acquire({0, 0, 4, 4});
    surfaces.reset();
    late->SetBackgroundColour(kBlue);
    late->FillRect({0, 0, 1, 1});
    late.reset();
    // One call from each of the two rounds and one from `late`, although `surfaces` was already
    // reset by then.
    EXPECT_EQ(told, 3);
    EXPECT_EQ(pixels->At(0, 0), kBlue.Pixel());
    EXPECT_EQ(CreateMemorySurface()->DeferredWindowSize(), std::nullopt);
}

TEST(HeadlessWindow, SurfacesDrawIntoTheVisiblePixels) {
    HeadlessWindow window({100, 50, 110, 58});
    EXPECT_EQ(window.Pixels().Dimensions(), (Size{10, 8}));
    EXPECT_EQ(window.PixelsPerInch(), 96);
    EXPECT_EQ(HeadlessWindow({}, 144).AcquireSurface()->PixelsPerInchY(), 144);
    {
        // The inner scope releases the surface before the window's pixels are checked.
        auto surface = window.AcquireSurface();
        EXPECT_EQ(window.OutstandingSurfaces(), 1);
        EXPECT_EQ(surface->SelectImage(surface->CreateCompatibleImage(3, 3)), nullptr);  // refused
        surface->SetBackgroundColour(kRed);
        surface->FillRect({-5, -5, 50, 50});
    }
    EXPECT_EQ(window.OutstandingSurfaces(), 0);
    for (const uint32_t p : window.Pixels().Pixels()) EXPECT_EQ(p, kRed.Pixel());

    // Growing keeps what fits; a clip leaves only its part visible.
    window.SetPosition({100, 50, 112, 60}, {105, 0, 200, 56});
    EXPECT_EQ(window.Position(), (Rect{100, 50, 112, 60}));
    // The clip is given in the same coordinates as the position: {105, 0, 200, 56} meets the
    // window in {105, 50, 112, 56}, and taking off the origin (100, 50) leaves {5, 0, 12, 6}.
    EXPECT_EQ(window.VisibleRegion(), (Rect{5, 0, 12, 6}));
    auto surface = window.AcquireSurface();
    surface->SetBackgroundColour(kGreen);
    surface->FillRect({0, 0, 12, 10});
    const RasterImage& pixels = window.Pixels();
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            // Green where visible, red where the old 10 x 8 pixels survive under the clip, and 0
            // in the area gained by growing.
            const uint32_t expected = (x >= 5 && y < 6) ? kGreen.Pixel() : (x < 10 && y < 8 ? kRed.Pixel() : 0u);
            ASSERT_EQ(pixels.At(x, y), expected) << x << "," << y;
        }
    }
    // The right edge lies left of the left edge, so the width of -5 becomes 0 while the height
    // stays 3.
    window.SetPosition({0, 0, -5, 3}, {0, 0, 10, 10});
    EXPECT_EQ(window.Pixels().Dimensions(), (Size{0, 3}));
    surface->FillRect({0, 0, 12, 10});  // a surface outliving a shrink draws only on what is left
}

}  // namespace
}  // namespace spectrel2::platform
