#pragma once

// The software back end's image: width x height 32-bit pixels 0x00RRGGBB in one
// contiguous block, row by row from the top, no padding between rows.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/drawing.hpp"

namespace spectrel2::platform {

class RasterImage final : public Image {
public:
    // Either side up to this; larger requests fail rather than exhaust memory.
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;

    // A zero-filled image; null for a negative or too large size or when
    // memory runs out. A 0 x 0 image is valid and draws nothing.
    [[nodiscard]] static std::shared_ptr<RasterImage> Create(int32_t width, int32_t height);

    RasterImage(int32_t width, int32_t height);

    Size Dimensions() const override { return {width_, height_}; }
    [[nodiscard]] bool ReadPixels(std::span<uint32_t> out) const override;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }

    // Row y, width pixels; y must be within 0..height-1.
    uint32_t* Row(int32_t y) { return pixels_.data() + int64_t{y} * width_; }
    const uint32_t* Row(int32_t y) const { return pixels_.data() + int64_t{y} * width_; }
    // The pixel at (x, y), or 0 outside the image.
    uint32_t At(int32_t x, int32_t y) const;
    std::span<const uint32_t> Pixels() const { return pixels_; }
    std::span<uint32_t> Pixels() { return pixels_; }

    // Changes the size in place, keeping the pixels of the top left part that
    // both sizes share; new pixels are 0. False (and unchanged) for a size
    // Create would refuse.
    [[nodiscard]] bool Resize(Size size);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Whether an image of this size may be created.
bool IsValidImageSize(int32_t width, int32_t height);

}  // namespace spectrel2::platform
