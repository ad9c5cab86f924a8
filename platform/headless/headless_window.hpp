#pragma once

// A window without a window system: its client area is an image in memory
// that tests and offline renderers read. Its surfaces draw straight into that
// image, limited to the visible region (position intersected with clip).

#include <cstdint>
#include <memory>

#include "platform/raster/raster_image.hpp"
#include "platform/raster/window_surfaces.hpp"
#include "platform/window.hpp"

namespace spectrel2::platform {

class HeadlessWindow final : public Window {
public:
    // A window at `position` (parent pixels), fully visible; the client area
    // starts black.
    explicit HeadlessWindow(const Rect& position = {}, int32_t pixelsPerInch = 96);

    Rect Position() const override { return position_; }
    // A new size keeps the pixels that fit (top left anchored); new ones are
    // black. A position with negative width or height counts as empty.
    void SetPosition(const Rect& position, const Rect& clip) override;
    int32_t PixelsPerInch() const override { return pixelsPerInch_; }
    [[nodiscard]] std::unique_ptr<Surface> AcquireSurface() override;
    [[nodiscard]] bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const override;

    // The clip rectangle last given (parent pixels).
    Rect Clip() const { return clip_; }
    // Where surfaces draw, in client pixels: the position intersected with
    // the clip, moved to the client origin.
    Rect VisibleRegion() const;
    // The client area's pixels (0x00RRGGBB); width x height of the position.
    const RasterImage& Pixels() const { return *pixels_; }
    // How many surfaces acquired from this window are still alive.
    long OutstandingSurfaces() const { return surfaces_->Outstanding(); }

private:
    Rect position_;
    Rect clip_;
    int32_t pixelsPerInch_;
    std::shared_ptr<RasterImage> pixels_;
    std::shared_ptr<WindowSurfaces> surfaces_;
};

}  // namespace spectrel2::platform
