/*
 * Hands out surfaces on one window's pixels and takes their storage back, counting those out so
 * that the release reaching zero runs the callback.
 */
#include "platform/raster/window_surfaces.hpp"

#include <new>
#include <utility>

namespace spectrel2::platform {

std::shared_ptr<WindowSurfaces> WindowSurfaces::Create(std::shared_ptr<RasterImage> pixels, int32_t pixelsPerInch,
                                                       std::function<void()> lastReleased) {
    return std::make_shared<WindowSurfaces>(Key{}, std::move(pixels), pixelsPerInch, std::move(lastReleased));
}

WindowSurfaces::WindowSurfaces(Key, std::shared_ptr<RasterImage> pixels, int32_t pixelsPerInch,
                               std::function<void()> lastReleased)
    : pixels_(std::move(pixels)), pixelsPerInch_(pixelsPerInch), lastReleased_(std::move(lastReleased)) {}

std::unique_ptr<Surface> WindowSurfaces::Acquire(const Rect& visible) {
    std::unique_ptr<Surface> surface;
    if (!slotInUse_) {
        surface.reset(new (slot_) RasterSurface(shared_from_this(), pixels_, visible, pixelsPerInch_));
        // Set only once construction has succeeded, so a throwing constructor leaves the slot
        // free.
        slotInUse_ = true;
    } else {
        surface.reset(new RasterSurface(shared_from_this(), pixels_, visible, pixelsPerInch_));
    }
    ++outstanding_;
    return surface;
}

void WindowSurfaces::Release(void* storage) {
    if (storage == static_cast<void*>(slot_)) {
        // Free again even while heap surfaces are still out: the next Acquire then uses the slot.
        slotInUse_ = false;
    } else {
        ::operator delete(storage);
    }
    // Comes last, so the callback already finds the storage given back and Outstanding() at 0.
    if (--outstanding_ == 0 && lastReleased_) lastReleased_();
}

}  // namespace spectrel2::platform
