#pragma once

// The software back end's drawing surface. An off-screen surface draws on the
// image selected into it; a window surface draws on its window's pixels, which
// stay selected for the surface's whole life, limited to the window's visible
// region. Every operation is clipped; none allocates.
//
// Text alignment: (align & 6) == 6 centres, == 2 right-aligns, anything else
// left-aligns; (align & 0x18) == 0x18 puts the baseline, == 8 the bottom and
// anything else the top edge at y. Every stretch mode stretches by nearest
// neighbour (raster::StretchSourceIndex). One image may be selected into
// several surfaces at once.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "platform/drawing.hpp"
#include "platform/raster/raster_font.hpp"
#include "platform/raster/raster_image.hpp"

namespace spectrel2::platform {

class WindowSurfaces;

class RasterSurface final : public Surface {
public:
    static constexpr int32_t kDefaultPixelsPerInch = 96;

    // An off-screen surface: nothing is drawn until an image is selected.
    explicit RasterSurface(int32_t pixelsPerInch = kDefaultPixelsPerInch);
    // Window surfaces come from WindowSurfaces::Acquire.
    // A window surface goes back to its window's storage or to the heap,
    // wherever the window made it; every other one to the heap.
    void operator delete(RasterSurface* surface, std::destroying_delete_t);

    [[nodiscard]] std::unique_ptr<Surface> CreateCompatibleSurface() override;
    [[nodiscard]] ImageHandle CreateCompatibleImage(int32_t width, int32_t height) override;
    [[nodiscard]] FontHandle CreateFont(const FontDescription& description) override;
    int32_t PixelsPerInchY() const override { return pixelsPerInch_; }
    // Window surfaces: their window shows what they draw once the last of
    // them is released.
    std::optional<Size> DeferredWindowSize() const override;

    // Fails (returns null, changes nothing) on a window surface and for an
    // image of another back end. Selecting null leaves no image selected.
    ImageHandle SelectImage(ImageHandle image) override;
    // Fails (returns null, changes nothing) for null or another back end's font.
    FontHandle SelectFont(FontHandle font) override;
    Pen SelectPen(Pen pen) override;

    void SetBackgroundColour(Rgb colour) override { background_ = colour; }
    void SetBackgroundMode(BackgroundMode mode) override { backgroundMode_ = mode; }
    void SetTextColour(Rgb colour) override { textColour_ = colour; }
    void SetTextAlign(TextAlign align) override { textAlign_ = align; }
    void SetStretchMode(StretchMode mode) override { stretchMode_ = mode; }

    void FillRect(const Rect& rect) override;
    void MoveTo(Point to) override { penPosition_ = to; }
    void LineTo(Point to) override;
    void PolylineTo(std::span<const Point> points) override;
    void DrawText(Point at, std::string_view text) override;
    Size MeasureText(std::string_view text) const override;

    void CopyFrom(Point to, Size size, const Surface& source, Point from) override;
    void StretchFrom(const Rect& to, const Surface& source, const Rect& from) override;

    // The current state, for tests and for copies between surfaces.
    const RasterImage* Target() const { return image_.get(); }
    Point PenPosition() const { return penPosition_; }
    const Pen& CurrentPen() const { return pen_; }
    const RasterFont& CurrentFont() const { return *font_; }
    Rgb BackgroundColour() const { return background_; }
    BackgroundMode CurrentBackgroundMode() const { return backgroundMode_; }
    Rgb TextColour() const { return textColour_; }
    TextAlign CurrentTextAlign() const { return textAlign_; }
    StretchMode CurrentStretchMode() const { return stretchMode_; }

private:
    friend class WindowSurfaces;
    // A window surface on `pixels`, drawing only inside `visible` (in the
    // image's pixels), one of `window`'s.
    RasterSurface(std::shared_ptr<WindowSurfaces> window, std::shared_ptr<RasterImage> pixels, const Rect& visible,
                  int32_t pixelsPerInch);

    // Where drawing may touch the selected image; empty without one.
    Rect Clip() const;

    std::shared_ptr<RasterImage> image_;
    std::optional<Rect> visible_;  // set for window surfaces
    std::shared_ptr<WindowSurfaces> window_;
    int32_t pixelsPerInch_;

    std::shared_ptr<const RasterFont> font_;
    Pen pen_;
    Rgb background_{255, 255, 255};
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
    Rgb textColour_{0, 0, 0};
    TextAlign textAlign_ = TextAlign::LeftTop;
    StretchMode stretchMode_ = StretchMode::ColourOnColour;
    Point penPosition_;
};

}  // namespace spectrel2::platform
