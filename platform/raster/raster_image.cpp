#include "platform/raster/raster_image.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace spectrel2::platform {

bool IsValidImageSize(int32_t width, int32_t height) {
    return width >= 0 && height >= 0 && width <= RasterImage::kMaxSide && height <= RasterImage::kMaxSide &&
           int64_t{width} * height <= RasterImage::kMaxPixels;
}

std::shared_ptr<RasterImage> RasterImage::Create(int32_t width, int32_t height) {
    if (!IsValidImageSize(width, height)) return nullptr;
    try {
        return std::make_shared<RasterImage>(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RasterImage::RasterImage(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(size_t(int64_t{width} * height)) {}

bool RasterImage::ReadPixels(std::span<uint32_t> out) const {
    if (out.size() != pixels_.size()) return false;
    std::copy(pixels_.begin(), pixels_.end(), out.begin());
    return true;
}

uint32_t RasterImage::At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Row(y)[x];
}

bool RasterImage::Resize(Size size) {
    if (!IsValidImageSize(size.width, size.height)) return false;
    if (size == Dimensions()) return true;
    std::vector<uint32_t> resized;
    try {
        resized.resize(size_t(int64_t{size.width} * size.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t keepWidth = std::min(width_, size.width);
    const int32_t keepHeight = std::min(height_, size.height);
    for (int32_t y = 0; keepWidth > 0 && y < keepHeight; ++y) {
        std::memcpy(resized.data() + int64_t{y} * size.width, Row(y), size_t(keepWidth) * sizeof(uint32_t));
    }
    pixels_ = std::move(resized);
    width_ = size.width;
    height_ = size.height;
    return true;
}

}  // namespace spectrel2::platform
