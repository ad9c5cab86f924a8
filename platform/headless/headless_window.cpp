#include "platform/headless/headless_window.hpp"

#include <algorithm>

#include "platform/raster/pixel_ops.hpp"
#include "platform/raster/raster_surface.hpp"

namespace spectrel2::platform {

namespace {

Size ClientSize(const Rect& position) {
    const int64_t width = int64_t{position.right} - position.left, height = int64_t{position.bottom} - position.top;
    const auto clampSide = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, RasterImage::kMaxSide)); };
    Size size{clampSide(width), clampSide(height)};
    // Keep within the image limits: a window too large to hold keeps its
    // position but gets no pixels.
    if (!IsValidImageSize(size.width, size.height)) size = {};
    return size;
}

}  // namespace

HeadlessWindow::HeadlessWindow(const Rect& position, int32_t pixelsPerInch)
    : position_(position),
      clip_(position),
      pixelsPerInch_(pixelsPerInch > 0 ? pixelsPerInch : RasterSurface::kDefaultPixelsPerInch),
      pixels_(std::make_shared<RasterImage>(ClientSize(position).width, ClientSize(position).height)),
      surfaces_(WindowSurfaces::Create(pixels_, pixelsPerInch_)) {}

void HeadlessWindow::SetPosition(const Rect& position, const Rect& clip) {
    position_ = position;
    clip_ = clip;
    // The size is valid by construction of ClientSize; Resize cannot refuse it
    // except when memory runs out, and then the old pixels stay.
    (void)pixels_->Resize(ClientSize(position));
}

Rect HeadlessWindow::VisibleRegion() const {
    const Rect visible = raster::Intersect(position_, clip_);
    const auto shift = [](int32_t v, int32_t origin) {
        return int32_t(std::clamp<int64_t>(int64_t{v} - origin, INT32_MIN, INT32_MAX));
    };
    return {shift(visible.left, position_.left), shift(visible.top, position_.top),
            shift(visible.right, position_.left), shift(visible.bottom, position_.top)};
}

std::unique_ptr<Surface> HeadlessWindow::AcquireSurface() {
    return surfaces_->Acquire(VisibleRegion());
}

bool HeadlessWindow::ReadPixels(Size& size, std::vector<uint32_t>& pixels) const {
    pixels = pixels_->RowOrderPixels();
    size = {pixels_->Width(), pixels_->Height()};
    return true;
}

}  // namespace spectrel2::platform
