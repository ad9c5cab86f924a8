#pragma once

// The software back end's image: width x height 32-bit pixels 0x00RRGGBB in one
// contiguous block, column by column from the left, each column top to
// bottom, no padding. Columns are contiguous because the frame's heaviest
// traffic is vertical: every gradient bar is a copy of one cache column into
// one frame column. Rows are the exception (ReadPixels gives them in order).
// Like every drawing object, an image is used by one thread at a time: even
// its first read may write (the clearing of a new image).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/drawing.hpp"
#include "spectrel2/limits.hpp"

namespace spectrel2::platform {

class RasterImage final : public Image {
public:
    // Either side up to this; larger requests fail rather than exhaust memory.
    static constexpr int32_t kMaxSide = kMaxFrameSide;
    static constexpr int64_t kMaxPixels = kMaxFramePixels;

    // A zero-filled image; null for a negative or too large size or when
    // memory runs out. A 0 x 0 image is valid and draws nothing.
    [[nodiscard]] static std::shared_ptr<RasterImage> Create(int32_t width, int32_t height);

    RasterImage(int32_t width, int32_t height);

    Size Dimensions() const override { return {width_, height_}; }
    [[nodiscard]] bool ReadPixels(std::span<uint32_t> out) const override;
    void AppendRgbRows(std::vector<uint8_t>& rgb) const override;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }

    // Column x, height pixels from the top; x must be within 0..width-1.
    uint32_t* Column(int32_t x) { return Columns(x, x + 1); }
    const uint32_t* Column(int32_t x) const { return Columns(x, x + 1); }
    // Columns left..right-1, contiguous from the top of column left;
    // 0 <= left <= right <= width.
    uint32_t* Columns(int32_t left, int32_t right) { return ClearedUpTo(right) + int64_t{left} * height_; }
    const uint32_t* Columns(int32_t left, int32_t right) const {
        return ClearedUpTo(right) + int64_t{left} * height_;
    }
    // The pixel at (x, y), or 0 outside the image.
    uint32_t At(int32_t x, int32_t y) const;
    // Every pixel in storage order (column by column): for whole-image
    // comparisons and uniform fills; ReadPixels for pixels in row order.
    std::span<const uint32_t> Pixels() const { return {ClearedUpTo(width_), count_}; }
    std::span<uint32_t> Pixels() { return {ClearedUpTo(width_), count_}; }
    // Columns left..right-1 in storage order, for a caller that writes each
    // of their pixels before it reads any: columns that nothing has touched
    // yet are then never cleared. A frame's background fill makes that first
    // write, over the whole image or band by band from the left.
    std::span<uint32_t> ColumnsToOverwrite(int32_t left, int32_t right);
    std::span<uint32_t> PixelsToOverwrite() { return ColumnsToOverwrite(0, width_); }

    // The pixels row by row from the top, as ReadPixels gives them.
    std::vector<uint32_t> RowOrderPixels() const;
    // The pixels of `region` (within the image) row by row: row y of it
    // starts at out + (y - region.top) * rowStride.
    void ReadRows(const Rect& region, uint32_t* out, std::ptrdiff_t rowStride) const;

    // Changes the size in place, keeping the pixels of the top left part that
    // both sizes share; new pixels are 0. False (and unchanged) for a size
    // Create would refuse.
    [[nodiscard]] bool Resize(Size size);

private:
    // The pixels, with columns up to right - 1 cleared to 0 first where
    // nothing has written them yet.
    uint32_t* ClearedUpTo(int32_t right) const {
        if (right > clearedColumns_) [[unlikely]] ClearColumns(right);
        return pixels_.get();
    }
    // Clears the columns from clearedColumns_ to right - 1.
    void ClearColumns(int32_t right) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::size_t count_ = 0;
    // A new image is 0 everywhere; the clearing of a column waits for the
    // first access to it or to a column on its right, which skips it when it
    // overwrites the column anyway.
    std::unique_ptr<uint32_t[]> pixels_;
    mutable int32_t clearedColumns_ = 0;  // columns 0..clearedColumns_ - 1 hold their pixels
};

// Whether an image of this size may be created.
bool IsValidImageSize(int32_t width, int32_t height);

}  // namespace spectrel2::platform
