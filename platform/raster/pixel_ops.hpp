#pragma once

// The raster operations on images, as free functions: each draws only inside
// `clip`, which the caller has already limited to the target image's bounds.
// Coordinates are the image's own pixels.

#include <cstdint>
#include <span>

#include "platform/geometry.hpp"
#include "platform/raster/raster_image.hpp"

namespace spectrel2::platform::raster {

constexpr int32_t ClampCoordinate(int32_t v) {
    return v < -kCoordinateLimit ? -kCoordinateLimit : (v > kCoordinateLimit ? kCoordinateLimit : v);
}

// The intersection of two rectangles; empty ones come out with right = left
// or bottom = top.
Rect Intersect(const Rect& a, const Rect& b);

// Columns left..right-1, rows top..bottom-1.
void FillPixels(RasterImage& target, const Rect& clip, const Rect& rect, uint32_t pixel);

// A one-pixel line from `from` up to, not including, `to`. One pixel per step
// along the major axis (the longer one; x when both are equal); the minor
// coordinate is the exact one rounded to nearest, halves to the smaller
// coordinate. Clipping never changes which pixels the line lights: only the
// visible steps are walked.
void DrawLinePixels(RasterImage& target, const Rect& clip, Point from, Point to, uint32_t pixel);
// The lines from `from` through each of `points` in turn, as DrawLinePixels
// draws them one by one.
void DrawPolylinePixels(RasterImage& target, const Rect& clip, Point from, std::span<const Point> points,
                        uint32_t pixel);

// A plain copy of a width x height block from source (at from) to target (at
// to). Only pixels whose source lies inside the source image and whose target
// lies inside clip are copied. Source and target may be the same image.
void CopyPixels(RasterImage& target, const Rect& clip, Point to, Size size, const RasterImage& source,
                Point from);

// The source index a nearest-neighbour stretch of srcLength onto dstLength
// pixels takes for target index dst (0 <= dst < dstLength):
// floor(dst * srcLength / dstLength). Target 0 always shows source 0, so the
// first row of a strip stays on top whatever the size; growing repeats every
// source index, shrinking drops some, and the result is always within
// 0..srcLength-1.
constexpr int32_t StretchSourceIndex(int32_t dst, int32_t srcLength, int32_t dstLength) {
    return static_cast<int32_t>(int64_t{dst} * srcLength / dstLength);
}

// A nearest-neighbour stretch of the source rectangle onto the target one:
// pixels are repeated or dropped, never blended. Rectangles with a width or
// height of 0 or less draw nothing. Target pixels whose source pixel lies
// outside the source image are left as they are.
void StretchPixels(RasterImage& target, const Rect& clip, const Rect& to, const RasterImage& source,
                   const Rect& from);

}  // namespace spectrel2::platform::raster
