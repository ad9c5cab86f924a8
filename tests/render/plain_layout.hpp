#pragma once

#include "render/frame_layout.hpp"

namespace spectrel2::render::testing {

// The layout of a frame without scale strips: the plot is the whole frame.
inline FrameLayout PlainLayout(int32_t width, int32_t height, PropertySet properties = {}) {
    properties.ScaleXVisible = properties.ScaleYVisible = 0;
    return ComputeFrameLayout(properties, {width, height}, {});
}

}  // namespace spectrel2::render::testing
