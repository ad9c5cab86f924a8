#pragma once

// Selections of a drawing surface that end with their scope: each selects an
// object and, when it ends, selects again what the surface held before.

#include <utility>

#include "platform/drawing.hpp"

namespace spectrel2::render {

class PenSelection {
public:
    PenSelection(platform::Surface& surface, platform::Pen pen) : surface_(surface), previous_(surface.SelectPen(pen)) {}
    ~PenSelection() { surface_.SelectPen(previous_); }
    PenSelection(const PenSelection&) = delete;
    PenSelection& operator=(const PenSelection&) = delete;

    // Another pen for the rest of the scope; the end still restores the pen
    // from before the first.
    void Change(platform::Pen pen) { surface_.SelectPen(pen); }

private:
    platform::Surface& surface_;
    platform::Pen previous_;
};

// A null font selects nothing and restores nothing.
class FontSelection {
public:
    FontSelection(platform::Surface& surface, const platform::FontHandle& font) : surface_(surface) {
        if (!font) return;
        previous_ = surface.SelectFont(font);
        selected_ = true;
    }
    ~FontSelection() {
        if (selected_) surface_.SelectFont(std::move(previous_));
    }
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

private:
    platform::Surface& surface_;
    platform::FontHandle previous_;
    bool selected_ = false;
};

class ImageSelection {
public:
    ImageSelection(platform::Surface& surface, platform::ImageHandle image)
        : surface_(surface), previous_(surface.SelectImage(std::move(image))) {}
    ~ImageSelection() { surface_.SelectImage(std::move(previous_)); }
    ImageSelection(const ImageSelection&) = delete;
    ImageSelection& operator=(const ImageSelection&) = delete;

private:
    platform::Surface& surface_;
    platform::ImageHandle previous_;
};

}  // namespace spectrel2::render
