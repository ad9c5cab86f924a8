#include "platform/raster/pixel_ops.hpp"

#include <algorithm>
#include <cstring>

namespace spectrel2::platform::raster {

namespace {

// Floor division for a positive divisor.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The first index in lo..hi for which `pred` holds, pred being false and then
// true along the range; hi + 1 when it never holds.
template <typename Pred>
int64_t FirstWhere(int64_t lo, int64_t hi, Pred pred) {
    int64_t count = hi - lo + 1;
    while (count > 0) {
        const int64_t half = count / 2;
        if (!pred(lo + half)) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return lo;
}

// Sets n pixels from p on, several per store: the background fill writes
// every pixel of a frame.
[[gnu::always_inline]] inline void FillRun(uint32_t* p, size_t n, uint32_t pixel) {
    using Pixels8 = uint32_t __attribute__((vector_size(32)));
    const Pixels8 eight = {pixel, pixel, pixel, pixel, pixel, pixel, pixel, pixel};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, &eight, sizeof eight);
    for (; i < n; ++i) p[i] = pixel;
}

Rect ClampRect(const Rect& r) {
    return {ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right), ClampCoordinate(r.bottom)};
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void FillPixels(RasterImage& target, const Rect& clip, const Rect& rect, uint32_t pixel) {
    const Rect r = Intersect(Intersect(rect, clip), target.Bounds());
    if (r.IsEmpty()) return;
    if (r.top == 0 && r.bottom == target.Height()) {
        // Whole columns: one run, their earlier content never needed.
        const std::span<uint32_t> columns = target.ColumnsToOverwrite(r.left, r.right);
        FillRun(columns.data(), columns.size(), pixel);
        return;
    }
    const auto height = size_t(r.bottom - r.top);
    const auto columnStride = size_t(target.Height());
    uint32_t* run = target.Columns(r.left, r.right) + r.top;
    if (height == 1) {
        // A row (grid lines): one pixel per column.
        for (int32_t x = r.left; x < r.right; ++x, run += columnStride) *run = pixel;
        return;
    }
    for (int32_t x = r.left; x < r.right; ++x, run += columnStride) FillRun(run, height, pixel);
}

namespace {

// DrawLinePixels within `visible`, a non-empty part of the image.
void DrawVisibleLine(RasterImage& target, const Rect& visible, Point from, Point to, uint32_t pixel) {
    const int64_t x0 = ClampCoordinate(from.x), y0 = ClampCoordinate(from.y);
    const int64_t dx = int64_t{ClampCoordinate(to.x)} - x0, dy = int64_t{ClampCoordinate(to.y)} - y0;
    if (dx == 0 && dy == 0) return;

    // Walk the major axis one pixel per step; the minor coordinate at step i is
    // minor0 + i * dMinor / n rounded half down: floor((2 i dMinor + n - 1) / 2n).
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    const int64_t n = dMajor < 0 ? -dMajor : dMajor;
    const int64_t majorStep = dMajor < 0 ? -1 : 1;
    const int64_t twoN = 2 * n;
    auto minorAt = [&](int64_t i) { return minor0 + FloorDiv(2 * i * dMinor + n - 1, twoN); };

    const int64_t majorLo = xMajor ? visible.left : visible.top, majorHi = (xMajor ? visible.right : visible.bottom) - 1;
    const int64_t minorLo = xMajor ? visible.top : visible.left, minorHi = (xMajor ? visible.bottom : visible.right) - 1;

    // Steps whose major coordinate is visible (the end point, step n, is never drawn).
    int64_t first = majorStep > 0 ? majorLo - major0 : major0 - majorHi;
    int64_t last = majorStep > 0 ? majorHi - major0 : major0 - majorLo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n - 1);
    if (first > last) return;

    // Of those, the ones whose minor coordinate is visible: minorAt is monotonic
    // and stays between the end points' minor coordinates (most lines of a
    // frame lie inside it: no search).
    const int64_t minor1 = minor0 + dMinor;
    const bool everyStepVisible = first == 0 && last == n - 1 && std::min(minor0, minor1) >= minorLo &&
                                  std::max(minor0, minor1) <= minorHi;
    if (everyStepVisible) {
        // first and last stand
    } else if (dMinor >= 0) {
        const int64_t lo = FirstWhere(first, last, [&](int64_t i) { return minorAt(i) >= minorLo; });
        last = FirstWhere(lo, last, [&](int64_t i) { return minorAt(i) > minorHi; }) - 1;
        first = lo;
    } else {
        const int64_t lo = FirstWhere(first, last, [&](int64_t i) { return minorAt(i) <= minorHi; });
        last = FirstWhere(lo, last, [&](int64_t i) { return minorAt(i) < minorLo; }) - 1;
        first = lo;
    }
    if (first > last) return;

    // The error term at the first visible step, then plain Bresenham steps.
    const int64_t numerator = 2 * first * dMinor + n - 1;
    int64_t minorOffset = first == 0 ? 0 : FloorDiv(numerator, twoN);  // n - 1 < 2n
    int64_t remainder = numerator - minorOffset * twoN;  // 0 <= remainder < 2n
    const int64_t twoDMinor = 2 * dMinor;

    // Columns are contiguous: a step in x moves by a whole column.
    const int64_t height = target.Height();
    const int64_t majorStride = (xMajor ? height : 1) * majorStep;
    const int64_t minorStride = xMajor ? 1 : height;
    const int64_t startMajor = major0 + majorStep * first, startMinor = minor0 + minorOffset;
    int64_t index = xMajor ? startMajor * height + startMinor : startMinor * height + startMajor;
    uint32_t* const pixels = target.Pixels().data();
    if (xMajor) {
        for (int64_t i = first; i <= last; ++i) {
            pixels[index] = pixel;
            index += majorStride;
            remainder += twoDMinor;
            if (remainder >= twoN) {
                remainder -= twoN;
                index += minorStride;
            } else if (remainder < 0) {
                remainder += twoN;
                index -= minorStride;
            }
        }
        return;
    }
    // A steep line is a run of vertical pixels per column, and a column is
    // contiguous: fill each run at once. |2 dMinor| <= 2n, so a run ends with
    // one step of the minor coordinate, after as many steps as the error term
    // takes to leave [0, 2n). Clamped coordinates keep 2n below 2^28, so the
    // quotients fit 32 bits (a faster division).
    const auto stepsToLeave = [](int64_t distance, int64_t step) {
        return int64_t{uint32_t(distance) / uint32_t(step)};
    };
    for (int64_t i = first; i <= last;) {
        int64_t run = last - i + 1;
        if (dMinor > 0) {
            run = std::min(run, stepsToLeave(twoN - remainder + twoDMinor - 1, twoDMinor));
        } else if (dMinor < 0) {
            run = std::min(run, stepsToLeave(remainder, -twoDMinor) + 1);
        }
        FillRun(pixels + (majorStep > 0 ? index : index - run + 1), size_t(run), pixel);
        i += run;
        index += run * majorStride;
        remainder += run * twoDMinor;
        if (remainder >= twoN) {
            remainder -= twoN;
            index += minorStride;
        } else if (remainder < 0) {
            remainder += twoN;
            index -= minorStride;
        }
    }
}

}  // namespace

void DrawLinePixels(RasterImage& target, const Rect& clip, Point from, Point to, uint32_t pixel) {
    const Rect visible = Intersect(clip, target.Bounds());
    if (!visible.IsEmpty()) DrawVisibleLine(target, visible, from, to, pixel);
}

void DrawPolylinePixels(RasterImage& target, const Rect& clip, Point from, std::span<const Point> points,
                        uint32_t pixel) {
    const Rect visible = Intersect(clip, target.Bounds());
    if (visible.IsEmpty()) return;
    for (const Point to : points) {
        DrawVisibleLine(target, visible, from, to, pixel);
        from = to;
    }
}

void CopyPixels(RasterImage& target, const Rect& clip, Point to, Size size, const RasterImage& source,
                Point from) {
    if (size.width <= 0 || size.height <= 0) return;
    const Rect visible = Intersect(clip, target.Bounds());
    // The part of the block, in offsets from its top left corner, that lies
    // inside both the source image and the visible target.
    const int64_t left = std::max({int64_t{0}, -int64_t{from.x}, int64_t{visible.left} - to.x});
    const int64_t top = std::max({int64_t{0}, -int64_t{from.y}, int64_t{visible.top} - to.y});
    const int64_t right =
        std::min({int64_t{size.width}, int64_t{source.Width()} - from.x, int64_t{visible.right} - to.x});
    const int64_t bottom =
        std::min({int64_t{size.height}, int64_t{source.Height()} - from.y, int64_t{visible.bottom} - to.y});
    if (right <= left || bottom <= top) return;

    const auto srcX = int32_t(from.x + left), dstX = int32_t(to.x + left);
    const auto srcY = int32_t(from.y + top), dstY = int32_t(to.y + top);
    const auto columns = int32_t(right - left);
    const auto rows = size_t(bottom - top);

    // A whole image onto a whole image of the same height: one contiguous move.
    if (&target != &source && dstX == 0 && dstY == 0 && srcY == 0 && columns == target.Width() &&
        rows == size_t(target.Height()) && source.Height() == target.Height()) {
        const std::span<uint32_t> all = target.PixelsToOverwrite();
        std::memcpy(all.data(), source.Columns(srcX, srcX + columns), all.size() * sizeof(uint32_t));
        return;
    }
    // One contiguous move per column; a copy to the right within one image
    // walks from the right so that no column is overwritten before it is read.
    const bool fromTheRight = &target == &source && dstX > srcX;
    for (int32_t k = 0; k < columns; ++k) {
        const int32_t c = fromTheRight ? columns - 1 - k : k;
        std::memmove(target.Column(dstX + c) + dstY, source.Column(srcX + c) + srcY, rows * sizeof(uint32_t));
    }
}

void StretchPixels(RasterImage& target, const Rect& clip, const Rect& to, const RasterImage& source,
                   const Rect& from) {
    const Rect dst = ClampRect(to), src = ClampRect(from);
    if (dst.IsEmpty() || src.IsEmpty()) return;
    const int64_t dstW = int64_t{dst.right} - dst.left, dstH = int64_t{dst.bottom} - dst.top;
    const int64_t srcW = int64_t{src.right} - src.left, srcH = int64_t{src.bottom} - src.top;
    const Rect visible = Intersect(Intersect(clip, target.Bounds()), dst);
    if (visible.IsEmpty()) return;

    // Rows one to one between two images: each column a contiguous move of
    // the rows whose source lies inside the source image.
    const bool rowsOneToOne = srcH == dstH && &target != &source;
    const int64_t rowOffset = int64_t{src.top} - dst.top;
    const int64_t firstRow = std::max<int64_t>(visible.top, -rowOffset);
    const int64_t endRow = std::min<int64_t>(visible.bottom, source.Height() - rowOffset);
    for (int32_t x = visible.left; x < visible.right; ++x) {
        const int64_t sx = srcW == 1 ? src.left : src.left + (int64_t{x} - dst.left) * srcW / dstW;
        if (sx < 0 || sx >= source.Width()) continue;
        const uint32_t* const srcColumn = source.Column(int32_t(sx));
        uint32_t* const dstColumn = target.Column(x);
        if (rowsOneToOne) {
            if (firstRow < endRow) {
                std::memcpy(dstColumn + firstRow, srcColumn + firstRow + rowOffset,
                            size_t(endRow - firstRow) * sizeof(uint32_t));
            }
            continue;
        }
        for (int32_t y = visible.top; y < visible.bottom; ++y) {
            const int64_t sy = src.top + (int64_t{y} - dst.top) * srcH / dstH;
            if (sy >= 0 && sy < source.Height()) dstColumn[y] = srcColumn[sy];
        }
    }
}

}  // namespace spectrel2::platform::raster
