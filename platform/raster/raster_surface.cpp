/*
 * Draws fills, lines, text and copies into the selected image by handing clipped requests to the
 * pixel operations and the font. The surface keeps the state between calls: image, font, pen, pen
 * position and colours. Without an image drawing does nothing, though the pen position still
 * moves. A window surface gets its image and visible rectangle when constructed and keeps that
 * image; a memory surface needs SelectImage first.
 */
#include "platform/raster/raster_surface.hpp"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "platform/raster/font_engine.hpp"
#include "platform/raster/pixel_ops.hpp"
#include "platform/raster/window_surfaces.hpp"

namespace spectrel2::platform {

namespace {

// The alignment bits as the classic graphics interface lays them out.
constexpr uint32_t kHorizontalMask = 6, kCentre = 6, kRight = 2;
// These are two-bit fields, not separate flags: centre (6) contains the bit of right (2), and
// baseline (0x18) that of bottom (8). The masked value must be compared as a whole.
constexpr uint32_t kVerticalMask = 0x18, kBaseline = 0x18, kBottom = 8;

int32_t ValidPixelsPerInch(int32_t ppi) { return ppi > 0 ? ppi : RasterSurface::kDefaultPixelsPerInch; }

// RasterSurface is final: comparing the type is enough (and cheaper than a
// cast's search, once per bar of a frame).
const RasterImage* ImageOf(const Surface& surface) {
    if (typeid(surface) != typeid(RasterSurface)) return nullptr;
    return static_cast<const RasterSurface&>(surface).Target();
}

}  // namespace

RasterSurface::RasterSurface(int32_t pixelsPerInch)
    : pixelsPerInch_(ValidPixelsPerInch(pixelsPerInch)), font_(SystemFont()) {}

RasterSurface::RasterSurface(std::shared_ptr<WindowSurfaces> window, std::shared_ptr<RasterImage> pixels,
                             const Rect& visible, int32_t pixelsPerInch)
    : image_(std::move(pixels)),
      visible_(visible),
      window_(std::move(window)),
      pixelsPerInch_(ValidPixelsPerInch(pixelsPerInch)),
      font_(SystemFont()) {}

void RasterSurface::operator delete(RasterSurface* surface, std::destroying_delete_t) {
    // The window outlives the call: its storage may hold the surface.
    const std::shared_ptr<WindowSurfaces> window = std::move(surface->window_);
    // A destroying delete receives a live object, so the destructor is called by hand. window_ has
    // been moved out before, which keeps the window alive until Release has taken the storage
    // back.
    surface->~RasterSurface();
    if (window) {
        window->Release(surface);
    } else {
        ::operator delete(static_cast<void*>(surface));
    }
}

std::optional<Size> RasterSurface::DeferredWindowSize() const {
    if (!window_ || !image_) return std::nullopt;
    return image_->Dimensions();
}

std::unique_ptr<Surface> RasterSurface::CreateCompatibleSurface() {
    return std::make_unique<RasterSurface>(pixelsPerInch_);
}

ImageHandle RasterSurface::CreateCompatibleImage(int32_t width, int32_t height) {
    return RasterImage::Create(width, height);
}

FontHandle RasterSurface::CreateFont(const FontDescription& description) {
    return CreateRasterFont(description, pixelsPerInch_);
}

ImageHandle RasterSurface::SelectImage(ImageHandle image) {
    // A surface with a visible rectangle keeps its image. Null is returned for this refusal, for
    // an image of another type, and also when no image was selected before; passing null
    // deselects.
    if (visible_) return nullptr;
    auto raster = std::dynamic_pointer_cast<RasterImage>(image);
    if (image && !raster) return nullptr;
    ImageHandle previous = std::move(image_);
    image_ = std::move(raster);
    return previous;
}

FontHandle RasterSurface::SelectFont(FontHandle font) {
    auto raster = std::dynamic_pointer_cast<const RasterFont>(font);
    // A null font or one of another type leaves the current font in place, so a selection never
    // makes font_ null.
    if (!raster) return nullptr;
    FontHandle previous = std::move(font_);
    font_ = std::move(raster);
    return previous;
}

Pen RasterSurface::SelectPen(Pen pen) { return std::exchange(pen_, pen); }

Rect RasterSurface::Clip() const {
    if (!image_) return {};
    const Rect bounds = image_->Bounds();
    // Worked out afresh for each call, since the image may have been resized. An image 100 wide
    // with a visible range of 10 to 120 gives 10 to 100.
    return visible_ ? raster::Intersect(bounds, *visible_) : bounds;
}

void RasterSurface::FillRect(const Rect& rect) {
    if (!image_) return;
    raster::FillPixels(*image_, Clip(), rect, background_.Pixel());
}

void RasterSurface::LineTo(Point to) {
    if (image_) raster::DrawLinePixels(*image_, Clip(), penPosition_, to, pen_.colour.Pixel());
    // The line leaves out its end pixel, so the next one starting here lights it just once.
    penPosition_ = to;
}

void RasterSurface::PolylineTo(std::span<const Point> points) {
    // back() on an empty span is undefined.
    if (points.empty()) return;
    if (image_) raster::DrawPolylinePixels(*image_, Clip(), penPosition_, points, pen_.colour.Pixel());
    penPosition_ = points.back();
}

Size RasterSurface::MeasureText(std::string_view text) const { return {font_->TextWidth(text), font_->CellHeight()}; }

void RasterSurface::DrawText(Point at, std::string_view text) {
    if (!image_) return;
    const Size extent = MeasureText(text);
    const auto align = static_cast<uint32_t>(textAlign_);
    // Clamped first and then widened to 64 bits, so that subtracting the text extent cannot
    // overflow.
    int64_t x = raster::ClampCoordinate(at.x), y = raster::ClampCoordinate(at.y);
    if ((align & kHorizontalMask) == kCentre) {
        // For x = 100 and a width of 31, centred text starts at 85 and right-aligned text at 69.
        x -= extent.width / 2;
    } else if ((align & kHorizontalMask) == kRight) {
        x -= extent.width;
    }
    if ((align & kVerticalMask) == kBaseline) {
        y -= font_->Metrics().ascent;
    } else if ((align & kVerticalMask) == kBottom) {
        y -= extent.height;
    }
    const Point cell{raster::ClampCoordinate(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX))), int32_t(y)};
    const Rect clip = Clip();
    // The background has to come before the glyphs, because partial coverage blends with the
    // pixels already there.
    if (backgroundMode_ == BackgroundMode::Opaque) {
        const int64_t right = std::min<int64_t>(int64_t{cell.x} + extent.width, INT32_MAX);
        raster::FillPixels(*image_, clip, {cell.x, cell.y, int32_t(right), cell.y + extent.height},
                           background_.Pixel());
    }
    font_->Draw(*image_, clip, cell, text, textColour_);
}

void RasterSurface::CopyFrom(Point to, Size size, const Surface& source, Point from) {
    const RasterImage* sourceImage = ImageOf(source);
    if (!image_ || !sourceImage) return;
    raster::CopyPixels(*image_, Clip(), to, size, *sourceImage, from);
}

void RasterSurface::StretchFrom(const Rect& to, const Surface& source, const Rect& from) {
    // A source surface of another type yields no image, and nothing is drawn.
    const RasterImage* sourceImage = ImageOf(source);
    if (!image_ || !sourceImage) return;
    raster::StretchPixels(*image_, Clip(), to, *sourceImage, from);
}

std::unique_ptr<Surface> CreateMemorySurface(int32_t pixelsPerInch) {
    return std::make_unique<RasterSurface>(pixelsPerInch);
}

}  // namespace spectrel2::platform
