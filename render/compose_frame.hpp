#pragma once

// One whole picture of the control: layout, background, grid, curves or bars,
// scale strips with labels, border; composed off-screen and copied to the
// target in one transfer.

#include <cstdint>
#include <memory>
#include <typeindex>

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

// An off-screen surface with an image of one size selected, kept from frame to
// frame so that frames of a size allocate nothing. It is made again when the
// size changes, and when frames go to a target of another kind or resolution,
// whose compatible surfaces may differ.
class FrameCanvas {
public:
    // What a kept surface was made for.
    struct Key {
        std::type_index maker;  // the kind of surface it was made from or for
        int32_t pixelsPerInch = 0;
        platform::Size size;
        bool operator==(const Key&) const = default;
    };

    FrameCanvas() = default;
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;
    ~FrameCanvas() { Clear(); }

    // The surface for a frame that `key` describes, in the state every new
    // surface starts in, with an image of the key's size selected when one
    // could be made (Image() tells). A surface kept for another key is
    // dropped and `make` (returning std::unique_ptr<platform::Surface>) makes
    // a new one. Null when none can be made. May throw std::bad_alloc.
    template <class MakeSurface>
    platform::Surface* Ready(const Key& key, MakeSurface&& make) {
        if (Fits(key)) return Reused();
        Clear();
        return Adopt(key, make());
    }
    // The image selected in the surface Ready gave; null when there is none.
    const platform::Image* Image() const { return image_.get(); }
    // Drops the kept surface and image.
    void Clear();

private:
    bool Fits(const Key& key) const { return surface_ && image_ && key_ == key; }
    platform::Surface* Reused();
    platform::Surface* Adopt(const Key& key, std::unique_ptr<platform::Surface> surface);

    Key key_{typeid(void), 0, {}};
    std::unique_ptr<platform::Surface> surface_;
    platform::ImageHandle image_;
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
// The same, composed in `canvas`'s surface, which is kept for the next frame:
// frames of a size onto one target allocate nothing once the first is drawn.
void ComposeFrame(platform::Surface& target, const platform::Rect& bounds, const FrameSource& source,
                  platform::FontHandle& scaleFont, FrameCanvas& canvas);

// Draws the frame straight onto `surface`, a surface in the state every new
// surface starts in, with an image of width x height selected: the pixels
// ComposeFrame would copy to its target, for a caller that keeps the image.
// May throw std::bad_alloc.
void DrawFrame(platform::Surface& surface, int32_t width, int32_t height, const FrameSource& source,
               platform::FontHandle& scaleFont);

// The default scale font: "Small Fonts", a character height of 7 points at
// the surface's vertical resolution (9 pixels at 96 per inch), weight 400.
platform::FontDescription DefaultScaleFont(int32_t pixelsPerInchY);

}  // namespace spectrel2::render
