/*
 * Allocates, clears, resizes and reads out images stored column by column. A new block starts
 * uninitialised, and clearedColumns_ marks how many columns from the left hold defined values.
 * Column access first zeroes everything up to the column it needs, whereas ColumnsToOverwrite
 * moves the mark past columns its caller promises to write. ReadRows transposes the columns into
 * rows.
 */
#include "platform/raster/raster_image.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/raster/rgb_rows.hpp"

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

// Leaving the block uninitialised works only because clearedColumns_ starts at 0. count_ must stay
// declared before pixels_, whose allocation it sizes.
RasterImage::RasterImage(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      count_(size_t(int64_t{width} * height)),
      pixels_(std::make_unique_for_overwrite<uint32_t[]>(count_)) {}

// With height 100 and 3 columns cleared, a right of 5 zeroes 200 pixels from offset 300. A right
// below the mark would move it back, and a later access would zero pixels already drawn.
void RasterImage::ClearColumns(int32_t right) const {
    const int64_t from = int64_t{clearedColumns_} * height_;
    std::fill_n(pixels_.get() + from, int64_t{right} * height_ - from, 0u);
    clearedColumns_ = right;
}

std::span<uint32_t> RasterImage::ColumnsToOverwrite(int32_t left, int32_t right) {
    uint32_t* const pixels = ClearedUpTo(left);
    // With 4 columns cleared, a request for 10 to 20 zeroes columns 4 to 9 and sets the mark to
    // 20; max keeps a mark already further right.
    clearedColumns_ = std::max(clearedColumns_, right);
    return {pixels + int64_t{left} * height_, size_t(int64_t{right - left} * height_)};
}

bool RasterImage::ReadPixels(std::span<uint32_t> out) const {
    if (out.size() != count_) return false;
    ReadRows(Bounds(), out.data(), width_);
    return true;
}

void RasterImage::ReadRows(const Rect& region, uint32_t* out, std::ptrdiff_t rowStride) const {
    if (region.left >= region.right || region.top >= region.bottom) return;
    const uint32_t* const pixels = Columns(region.left, region.right);
    // Transposed in square tiles, so that both sides stay in cache.
    constexpr int32_t kTile = 32;
    for (int32_t x0 = region.left; x0 < region.right; x0 += kTile) {
        const int32_t x1 = std::min(x0 + kTile, region.right);
        for (int32_t y0 = region.top; y0 < region.bottom; y0 += kTile) {
            const int32_t y1 = std::min(y0 + kTile, region.bottom);
            for (int32_t x = x0; x < x1; ++x) {
                // The block pointer starts at column region.left but at row 0, so x is taken
                // relative to the region and y is not.
                const uint32_t* column = pixels + int64_t{x - region.left} * height_;
                uint32_t* to = out + (x - region.left);
                for (int32_t y = y0; y < y1; ++y) to[(y - region.top) * rowStride] = column[y];
            }
        }
    }
}

void RasterImage::AppendRgbRows(std::vector<uint8_t>& rgb) const {
    // Band by band: the zeros each growth writes are still in cache when the
    // conversion overwrites them, instead of a whole frame of them first.
    constexpr int32_t kBandRows = 128;
    const size_t start = rgb.size();
    const size_t rowBytes = size_t(width_) * raster::kRgbBytes;
    // Reserved once, so that growing by bands never reallocates.
    rgb.reserve(start + count_ * raster::kRgbBytes);
    for (int32_t first = 0; first < height_; first += kBandRows) {
        const int32_t last = std::min(first + kBandRows, height_);
        rgb.resize(start + size_t(last) * rowBytes);
        raster::ColumnsToRgbRows(*this, first, last, rgb.data() + start + size_t(first) * rowBytes);
    }
}

std::vector<uint32_t> RasterImage::RowOrderPixels() const {
    std::vector<uint32_t> rows(count_);
    (void)ReadPixels(rows);
    return rows;
}

uint32_t RasterImage::At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Column(x)[y];
}

bool RasterImage::Resize(Size size) {
    if (!IsValidImageSize(size.width, size.height)) return false;
    if (size == Dimensions()) return true;
    const size_t count = size_t(int64_t{size.width} * size.height);
    std::unique_ptr<uint32_t[]> resized;
    try {
        resized = std::make_unique<uint32_t[]>(count);  // zero-filled
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t keepWidth = std::min(width_, size.width);
    const int32_t keepHeight = std::min(height_, size.height);
    // From 4 x 3 to 2 x 5, two columns of 3 pixels go to offsets 0 and 5; their last 2 rows stay
    // 0.
    for (int32_t x = 0; keepHeight > 0 && x < keepWidth; ++x) {
        std::memcpy(resized.get() + int64_t{x} * size.height, Column(x), size_t(keepHeight) * sizeof(uint32_t));
    }
    // Members change only after the copy, because Column still needs the old height and mark.
    // Pointers into the old block end here.
    pixels_ = std::move(resized);
    count_ = count;
    clearedColumns_ = size.width;
    width_ = size.width;
    height_ = size.height;
    return true;
}

}  // namespace spectrel2::platform
