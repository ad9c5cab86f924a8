#pragma once

// The drawing surface the renderer paints on: a raster target with a current
// pen, font, background colour and mode, text colour and alignment, stretch
// mode and pen position. Back ends: the portable software rasteriser
// (platform/raster) and, for the Windows component, the system's graphics
// interface. Everything is clipped to the surface's selected image.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "platform/colour.hpp"
#include "platform/geometry.hpp"

namespace spectrel2::platform {

enum class BackgroundMode : int32_t { Transparent = 1, Opaque = 2 };

// Text alignment flags as the classic graphics interface numbers them; the
// renderer uses left-top (0) and centre-top (6).
enum class TextAlign : uint32_t { LeftTop = 0, CentreTop = 6 };

// Stretch modes; ColourOnColour (3) deletes or repeats rows and never blends.
enum class StretchMode : int32_t { ColourOnColour = 3 };

// A solid pen one pixel wide.
struct Pen {
    Rgb colour;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// What a font is asked for. A negative height asks for that character height in
// pixels, a positive one for that cell height, 0 for a default size.
struct FontDescription {
    std::string face;
    int32_t height = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    uint8_t charset = 0;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// A realised font. Immutable once created; shared by every surface that
// selects it. The handle stays valid as long as someone holds it.
class Font {
public:
    virtual ~Font() = default;
    // The description as realised: the face actually used and the height in
    // pixels (negative: character height), as the renderer's font getter reports it.
    virtual FontDescription Describe() const = 0;
    // Ascent plus descent: the height of every measured text.
    virtual int32_t CellHeight() const = 0;
};
using FontHandle = std::shared_ptr<const Font>;

// An image of width x height 32-bit pixels (0x00RRGGBB). Content is undefined
// on creation (but never uninitialised memory).
class Image {
public:
    virtual ~Image() = default;
    virtual Size Dimensions() const = 0;
    // Copies the pixels out, row by row from the top; out.size() must be
    // width * height. Returns false when it is not.
    [[nodiscard]] virtual bool ReadPixels(std::span<uint32_t> out) const = 0;
    // Appends the pixels to `rgb` as red, green and blue bytes, row by row
    // from the top (3 x width x height bytes). Memory exhaustion throws
    // std::bad_alloc, as the vector does.
    virtual void AppendRgbRows(std::vector<uint8_t>& rgb) const = 0;
};
using ImageHandle = std::shared_ptr<Image>;

class Surface {
public:
    virtual ~Surface() = default;

    // Objects compatible with this surface. Each returns null on failure.
    [[nodiscard]] virtual std::unique_ptr<Surface> CreateCompatibleSurface() = 0;
    [[nodiscard]] virtual ImageHandle CreateCompatibleImage(int32_t width, int32_t height) = 0;
    [[nodiscard]] virtual FontHandle CreateFont(const FontDescription& description) = 0;
    // Vertical pixels per logical inch (96 unless the window says otherwise).
    virtual int32_t PixelsPerInchY() const = 0;
    // A host colour as this surface's back end draws it: the system's own
    // translation where there is a system, ToRgb's classic scheme otherwise.
    virtual Rgb TranslateColour(HostColour colour) const { return ToRgb(colour); }
    // For a window surface whose drawing reaches the screen only once it is
    // released, in one transfer, as an off-screen image's copy would: the
    // size of the window's image, so that a frame of that size can be drawn
    // on it directly. Nothing for every other surface.
    virtual std::optional<Size> DeferredWindowSize() const { return std::nullopt; }

    // Selection; each returns what was selected before. A new surface has the
    // system font and a black pen selected, a white background colour, opaque
    // background mode, black text, alignment LeftTop and the pen at (0, 0); an
    // off-screen surface has no image until one is selected and draws nothing
    // without one. A selection that cannot be made (a font or image of another
    // back end, a null font, any image on a window surface) returns null and
    // changes nothing; selecting a null image deselects the current one.
    virtual ImageHandle SelectImage(ImageHandle image) = 0;
    virtual FontHandle SelectFont(FontHandle font) = 0;
    virtual Pen SelectPen(Pen pen) = 0;

    virtual void SetBackgroundColour(Rgb colour) = 0;
    virtual void SetBackgroundMode(BackgroundMode mode) = 0;
    virtual void SetTextColour(Rgb colour) = 0;
    virtual void SetTextAlign(TextAlign align) = 0;
    virtual void SetStretchMode(StretchMode mode) = 0;

    // Fills columns left..right-1 and rows top..bottom-1 with the background
    // colour, whatever the background mode.
    virtual void FillRect(const Rect& rect) = 0;
    // Lines with the current pen from the pen position to `to`, leaving out
    // `to` itself, then moves the pen position there.
    virtual void MoveTo(Point to) = 0;
    virtual void LineTo(Point to) = 0;
    // LineTo each of `points` in turn.
    virtual void PolylineTo(std::span<const Point> points) {
        for (const Point& to : points) LineTo(to);
    }
    // Text in the current font and text colour; the top edge at at.y, the left
    // edge (LeftTop) or the centre (CentreTop) at at.x. Opaque mode paints the
    // text cell with the background colour first.
    virtual void DrawText(Point at, std::string_view text) = 0;
    // Width of the text and the font's cell height.
    virtual Size MeasureText(std::string_view text) const = 0;

    // A plain copy of size pixels from source (at from) to this surface (at to).
    virtual void CopyFrom(Point to, Size size, const Surface& source, Point from) = 0;
    // A nearest-neighbour stretch of the source rectangle onto the target one.
    virtual void StretchFrom(const Rect& to, const Surface& source, const Rect& from) = 0;
};

}  // namespace spectrel2::platform

namespace spectrel2::platform {

// An off-screen surface that belongs to no window (the screen's), as the
// linked back end makes it; null on failure.
[[nodiscard]] std::unique_ptr<Surface> CreateMemorySurface(int32_t pixelsPerInch = 96);

}  // namespace spectrel2::platform
