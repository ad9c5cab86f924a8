#pragma once

// One whole picture of the control: layout, background, grid, curves or bars,
// scale strips with labels, border; composed off-screen and copied to the
// target in one transfer.

#include <cstdint>

#include "analysis/buffer_set.hpp"
#include "render/frame_properties.hpp"
#include "platform/drawing.hpp"
#include "spectrel2/limits.hpp"

namespace spectrel2::render {

class BarCache;

// What a frame is drawn from; read only.
struct FrameSource {
    const PropertySet& properties;
    const BufferSet& buffers;
    const BarCache* barCache = nullptr;  // null until the cache is built: no bars
};

// Frames beyond the frame limits (spectrel2/limits.hpp) are not composed (the
// target is left as it was): such a picture is no picture anyone can show, and
// allocating it per frame would exhaust memory.

// Composes the frame in an off-screen image of the bounds' size and copies it to
// `target` at (bounds.left, bounds.top). On a window surface whose window
// shows the drawing only once the surface is released, with bounds of the
// window's size at its origin, the frame is drawn on the surface itself (which
// then holds the frame's pen, font and text settings): the window's image is
// the off-screen image, and no image is made. `scaleFont` is the control's scale font
// handle: when it is empty and a scale strip is visible, the default scale font
// is created and stored in it. May throw std::bad_alloc.
void ComposeFrame(platform::Surface& target, const platform::Rect& bounds, const FrameSource& source,
                     platform::FontHandle& scaleFont);

// Draws the frame straight onto `surface`, a new surface (in the state every
// surface starts in) with an image of width x height selected: the pixels
// ComposeFrame would copy to its target, for a caller that keeps the image.
// May throw std::bad_alloc.
void DrawFrame(platform::Surface& surface, int32_t width, int32_t height, const FrameSource& source,
               platform::FontHandle& scaleFont);

// The default scale font: "Small Fonts", a character height of 7 points at
// the surface's vertical resolution (9 pixels at 96 per inch), weight 400.
platform::FontDescription DefaultScaleFont(int32_t pixelsPerInchY);

}  // namespace spectrel2::render
