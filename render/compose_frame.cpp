#include "render/compose_frame.hpp"

namespace spectrel2::render {

// Placeholder until the full frame composition lands: background only.
int32_t ComposeFrame(platform::Surface& target, const platform::Rect& bounds, const FrameSource& source,
                     platform::FontHandle& /*scaleFont*/) {
    auto surface = target.CreateCompatibleSurface();
    if (!surface) return 0;
    auto image = surface->CreateCompatibleImage(bounds.Width(), bounds.Height());
    auto previous = surface->SelectImage(image);
    surface->SetBackgroundColour(platform::ToRgb(source.properties.BackColor));
    surface->FillRect({0, 0, bounds.Width(), bounds.Height()});
    target.CopyFrom({bounds.left, bounds.top}, {bounds.Width(), bounds.Height()}, *surface, {0, 0});
    surface->SelectImage(previous);
    return 0;
}

}  // namespace spectrel2::render
