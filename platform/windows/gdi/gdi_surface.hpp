#pragma once

// The drawing surface on the system's graphics interface: memory device
// contexts with 32-bit device-independent bitmaps selected, window device
// contexts, solid one-pixel pens, fonts of the system's font mapper, opaque
// text-output fills, plain and stretched block copies, and colours translated
// by the system's own colour function. Every object is released (and
// deselected first) by the object that made it.
//
// Differences from the software back end that callers may meet: a bitmap can
// be selected into one surface at a time (a second selection fails and
// returns null), and an image of no pixels cannot be made.

#include "platform/windows/gdi/windows_api.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/drawing.hpp"

namespace spectrel2::platform::gdi {

// A device context, released the way it was obtained.
class DeviceContext {
public:
    // A memory context compatible with `compatible` (null: the screen).
    [[nodiscard]] static DeviceContext Memory(HDC compatible);
    // The client-area context of `window`.
    [[nodiscard]] static DeviceContext OfWindow(HWND window);
    // A context someone else owns and releases (a host's, handed in to draw on).
    [[nodiscard]] static DeviceContext Borrowed(HDC dc);
    DeviceContext() = default;
    DeviceContext(DeviceContext&& other) noexcept;
    DeviceContext& operator=(DeviceContext&& other) noexcept;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    ~DeviceContext();

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    enum class Release : uint8_t { Delete, ToWindow, None };
    DeviceContext(HDC dc, Release release, HWND window = nullptr) : dc_(dc), release_(release), window_(window) {}
    HDC dc_ = nullptr;
    Release release_ = Release::None;
    HWND window_ = nullptr;  // for ToWindow: obtained with GetDC, released with ReleaseDC
};

// A 32-bit top-down device-independent bitmap; its pixels are 0x00RRGGBB in
// memory, as ours are.
class GdiImage final : public Image {
public:
    // Null for a size the software back end would refuse, for no pixels, or
    // when the system makes no bitmap.
    [[nodiscard]] static std::shared_ptr<GdiImage> Create(int32_t width, int32_t height);
    GdiImage(HBITMAP bitmap, uint32_t* bits, Size size) : bitmap_(bitmap), bits_(bits), size_(size) {}
    GdiImage(const GdiImage&) = delete;
    GdiImage& operator=(const GdiImage&) = delete;
    ~GdiImage() override;

    Size Dimensions() const override { return size_; }
    [[nodiscard]] bool ReadPixels(std::span<uint32_t> out) const override;
    void AppendRgbRows(std::vector<uint8_t>& rgb) const override;
    HBITMAP Bitmap() const { return bitmap_; }

private:
    HBITMAP bitmap_;
    uint32_t* bits_;  // owned by the bitmap
    Size size_;
};

// A realised font of the font mapper, or the stock system font.
class GdiFont final : public Font {
public:
    // The font the description asks for; null when the mapper gives none.
    [[nodiscard]] static std::shared_ptr<const GdiFont> Create(const FontDescription& description);
    // The system font every new device context starts with (not owned).
    [[nodiscard]] static std::shared_ptr<const GdiFont> System();
    // A font handle that `owner` keeps valid (a standard font object's
    // realised font): this object holds the owner and never deletes the handle.
    [[nodiscard]] static std::shared_ptr<const GdiFont> Borrowed(HFONT font, std::shared_ptr<const void> owner);

    // Who deletes the handle: this object, or whoever made it (the system,
    // for a stock font, or the owner held beside it).
    enum class Ownership : uint8_t { Owned, Borrowed };

    GdiFont(HFONT font, Ownership ownership, std::shared_ptr<const void> owner = nullptr);
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;
    ~GdiFont() override;

    FontDescription Describe() const override { return realised_; }
    int32_t CellHeight() const override { return cellHeight_; }
    HFONT Handle() const { return font_; }

private:
    HFONT font_;
    Ownership ownership_;
    std::shared_ptr<const void> owner_;
    FontDescription realised_;
    int32_t cellHeight_ = 0;
};

class GdiSurface final : public Surface {
public:
    // An off-screen surface compatible with `compatible` (null: the screen);
    // it has no image until one is selected. Null when the system gives no context.
    [[nodiscard]] static std::unique_ptr<GdiSurface> Memory(HDC compatible, int32_t pixelsPerInch);
    // A surface on `window`'s client area.
    [[nodiscard]] static std::unique_ptr<GdiSurface> OnWindow(HWND window);
    // A surface on a device context the caller owns and keeps alive longer
    // (a host's screen, printer or metafile context). It draws wherever the
    // context draws and selects no image; what it changes in the context it
    // puts back when it goes. Null for a null context.
    [[nodiscard]] static std::unique_ptr<GdiSurface> OnContext(HDC dc);

    // What the context draws on: an image selected here, a window, or
    // whatever a host's context draws on.
    enum class Target : uint8_t { Image, Window, Host };
    GdiSurface(DeviceContext dc, Target target, int32_t pixelsPerInch);
    GdiSurface(const GdiSurface&) = delete;
    GdiSurface& operator=(const GdiSurface&) = delete;
    ~GdiSurface() override;

    [[nodiscard]] std::unique_ptr<Surface> CreateCompatibleSurface() override;
    [[nodiscard]] ImageHandle CreateCompatibleImage(int32_t width, int32_t height) override;
    [[nodiscard]] FontHandle CreateFont(const FontDescription& description) override;
    int32_t PixelsPerInchY() const override { return pixelsPerInch_; }
    Rgb TranslateColour(HostColour colour) const override;

    ImageHandle SelectImage(ImageHandle image) override;
    FontHandle SelectFont(FontHandle font) override;
    Pen SelectPen(Pen pen) override;

    void SetBackgroundColour(Rgb colour) override;
    void SetBackgroundMode(BackgroundMode mode) override;
    void SetTextColour(Rgb colour) override;
    void SetTextAlign(TextAlign align) override;
    void SetStretchMode(StretchMode mode) override;

    void FillRect(const Rect& rect) override;
    void MoveTo(Point to) override;
    void LineTo(Point to) override;
    void DrawText(Point at, std::string_view text) override;
    Size MeasureText(std::string_view text) const override;

    void CopyFrom(Point to, Size size, const Surface& source, Point from) override;
    void StretchFrom(const Rect& to, const Surface& source, const Rect& from) override;

    HDC Context() const { return dc_.Get(); }

private:
    DeviceContext dc_;
    Target target_;
    int savedState_ = 0;  // a host's context: its state before, restored after
    int32_t pixelsPerInch_;
    // What the context held when it was made, selected back before it goes.
    HGDIOBJ originalBitmap_ = nullptr;
    HGDIOBJ originalFont_ = nullptr;
    HGDIOBJ originalPen_ = nullptr;
    // Kept alive while selected.
    std::shared_ptr<GdiImage> image_;
    std::shared_ptr<const GdiFont> font_;
    Pen pen_;
    HPEN penHandle_ = nullptr;  // ours; null while the stock black pen is selected
};

// An off-screen surface of the screen's kind.
[[nodiscard]] std::unique_ptr<Surface> CreateMemorySurface(int32_t pixelsPerInch = 96);

// The system's translation of a host colour (OleTranslateColor without a
// palette). Empty for a value that names no colour: an unknown system colour
// index or a palette index, which draws nothing sensible without a palette.
[[nodiscard]] std::optional<Rgb> TranslateHostColour(HostColour colour);

}  // namespace spectrel2::platform::gdi
