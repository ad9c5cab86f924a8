#pragma once

// One whole picture of the control: layout, background, grid, curves or bars,
// scale strips with labels, border; composed off-screen and copied to the
// target in one transfer.

#include <cstdint>

#include "analysis/buffer_set.hpp"
#include "control/properties.hpp"
#include "platform/drawing.hpp"

namespace spectrel2::render {

class BarCache;

// What a frame is drawn from; read only.
struct FrameSource {
    const PropertySet& properties;
    const BufferSet& buffers;
    const BarCache* barCache = nullptr;  // null until the cache is built: no bars
};

// Composes the frame in an off-screen image of the bounds' size and copies it to
// `target` at (bounds.left, bounds.top). `scaleFont` is the control's scale font
// handle: when it is empty and a scale strip is visible, the default scale font
// is created and stored in it. Always returns 0.
int32_t ComposeFrame(platform::Surface& target, const platform::Rect& bounds, const FrameSource& source,
                     platform::FontHandle& scaleFont);

}  // namespace spectrel2::render
