#pragma once

// The surfaces of one window of the software back end. Each draws on the
// window's pixels, limited to its visible region, and any number may be out
// at once. The first one out lives in storage the window keeps, so a redraw
// takes no memory; when the last one out is released, the window hears of
// it (a window on a screen then shows the frame). Used by one thread at a
// time, as every drawing object is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/raster/raster_image.hpp"
#include "platform/raster/raster_surface.hpp"

namespace spectrel2::platform {

class WindowSurfaces : public std::enable_shared_from_this<WindowSurfaces> {
public:
    // `lastReleased` (may be empty) runs whenever the last surface out is released.
    [[nodiscard]] static std::shared_ptr<WindowSurfaces> Create(std::shared_ptr<RasterImage> pixels,
                                                                int32_t pixelsPerInch,
                                                                std::function<void()> lastReleased = {});

    // A new surface on the pixels, drawing only inside `visible` (image pixels).
    [[nodiscard]] std::unique_ptr<Surface> Acquire(const Rect& visible);
    // How many surfaces are out.
    long Outstanding() const { return outstanding_; }

    struct Key {
    private:
        friend class WindowSurfaces;
        explicit Key() = default;
    };
    WindowSurfaces(Key, std::shared_ptr<RasterImage> pixels, int32_t pixelsPerInch,
                   std::function<void()> lastReleased);
    WindowSurfaces(const WindowSurfaces&) = delete;
    WindowSurfaces& operator=(const WindowSurfaces&) = delete;

private:
    friend class RasterSurface;
    // Called by a surface of this window as it goes, after its destruction:
    // `storage` is where it lived.
    void Release(void* storage);

    std::shared_ptr<RasterImage> pixels_;
    int32_t pixelsPerInch_;
    std::function<void()> lastReleased_;
    long outstanding_ = 0;
    bool slotInUse_ = false;
    alignas(RasterSurface) std::byte slot_[sizeof(RasterSurface)];
};

}  // namespace spectrel2::platform
