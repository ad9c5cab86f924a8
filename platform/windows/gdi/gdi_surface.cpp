/*
 * Draws through GDI: device contexts, images, fonts and surfaces are wrapped so that each handle
 * is released in the way its origin demands. A surface owns or borrows one context, selects its
 * image, font and pen into it, and shares ownership of the image and font, so a selected handle
 * outlives its selection. Drawing calls then go straight to the context, with coordinates clamped
 * on the way. Images keep their pixels in memory that GDI also draws into, so GDI's batch is
 * flushed before they are read. On destruction a surface puts back the objects it found before its
 * own are deleted, and a host's context gets its whole saved state back.
 */
#include "platform/windows/gdi/gdi_surface.hpp"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/raster/raster_image.hpp"
#include "platform/windows/gdi/wide_text.hpp"

namespace spectrel2::platform::gdi {

namespace {

constexpr int32_t kDefaultPixelsPerInch = 96;
// The top byte of a 32-bit GDI pixel carries no colour and may hold anything, so it is cleared on
// reading: 0xFF102030 becomes 0x00102030.
constexpr uint32_t kPixelMask = 0x00FFFFFFu;

// A COLORREF keeps red in its lowest byte, the reverse of the images' pixels: pure red is
// 0x000000FF here but 0x00FF0000 in an image.
COLORREF ColourRef(Rgb colour) { return RGB(colour.red, colour.green, colour.blue); }

// The system's coordinates are 32-bit, but its drivers fail far earlier.
int Clamped(int32_t value) { return std::clamp(value, -kCoordinateLimit, kCoordinateLimit); }

int TextLength(std::string_view text) { return ClampedLength(text.size()); }

}  // namespace

// Device contexts.

DeviceContext DeviceContext::Memory(HDC compatible) {
    // A null `compatible` yields a context compatible with the screen.
    HDC dc = CreateCompatibleDC(compatible);
    return dc ? DeviceContext(dc, Release::Delete) : DeviceContext();
}

DeviceContext DeviceContext::OfWindow(HWND window) {
    // GetDC on a null window would return the context of the whole screen, so a null window is
    // turned away first.
    HDC dc = window ? GetDC(window) : nullptr;
    return dc ? DeviceContext(dc, Release::ToWindow, window) : DeviceContext();
}

DeviceContext DeviceContext::Borrowed(HDC dc) { return DeviceContext(dc, Release::None); }

// The source is left with a null context, at which its destructor stops, so the handle is released
// once.
DeviceContext::DeviceContext(DeviceContext&& other) noexcept
    : dc_(std::exchange(other.dc_, nullptr)),
      release_(std::exchange(other.release_, Release::None)),
      window_(std::exchange(other.window_, nullptr)) {}

DeviceContext& DeviceContext::operator=(DeviceContext&& other) noexcept {
    if (this != &other) {
        // The old context moves into a local that releases it when the block ends. Without the
        // test for self-assignment, this move would empty `other` as well and the context would be
        // lost.
        DeviceContext old(std::move(*this));
        dc_ = std::exchange(other.dc_, nullptr);
        release_ = std::exchange(other.release_, Release::None);
        window_ = std::exchange(other.window_, nullptr);
    }
    return *this;
}

DeviceContext::~DeviceContext() {
    if (!dc_) return;
    switch (release_) {
        case Release::Delete:
            DeleteDC(dc_);
            return;
        case Release::ToWindow:
            ReleaseDC(window_, dc_);
            return;
        case Release::None:
            return;
    }
}

// Images.

std::shared_ptr<GdiImage> GdiImage::Create(int32_t width, int32_t height) {
    // A bitmap section needs at least one pixel each way, so a zero width or height yields no
    // image.
    if (!IsValidImageSize(width, height) || width == 0 || height == 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first in memory
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel, rows need no padding, so the pixels form one unbroken run of width
    // times height words, which the readers below rely on.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    return std::make_shared<GdiImage>(bitmap, static_cast<uint32_t*>(bits), Size{width, height});
}

// The pixel memory belongs to the bitmap and goes with it. GDI does not delete a bitmap that is
// still selected into a context, which is why a surface shares ownership of its selected image.
GdiImage::~GdiImage() { DeleteObject(bitmap_); }

bool GdiImage::ReadPixels(std::span<uint32_t> out) const {
    const auto count = static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height);
    // The size must match exactly; otherwise `out` is left untouched.
    if (out.size() != count) return false;
    // Drawing calls may still be batched.
    GdiFlush();
    std::transform(bits_, bits_ + count, out.begin(), [](uint32_t p) { return p & kPixelMask; });
    return true;
}

void GdiImage::AppendRgbRows(std::vector<uint8_t>& rgb) const {
    const auto count = static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height);
    // Three bytes a pixel are added behind what the vector already holds: a 4 by 2 image appends
    // 24.
    rgb.reserve(rgb.size() + 3 * count);
    GdiFlush();
    for (const uint32_t p : std::span<const uint32_t>(bits_, count)) {
        const Rgb colour = Rgb::FromPixel(p);
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
}

// Fonts.

std::shared_ptr<const GdiFont> GdiFont::Create(const FontDescription& description) {
    LOGFONTW font{};
    // GDI reads a negative height as the character height, a positive one as the cell height and
    // zero as its default.
    font.lfHeight = description.height;
    font.lfWeight = description.weight;
    font.lfItalic = description.italic;
    font.lfUnderline = description.underline;
    font.lfStrikeOut = description.strikeout;
    font.lfCharSet = description.charset;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // The mapper takes at most LF_FACESIZE - 1 characters and a terminator.
    const std::wstring face = Widened(description.face).substr(0, LF_FACESIZE - 1);
    // At most 31 characters go into the 32 of the zeroed field, so a terminator always remains.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    HFONT handle = CreateFontIndirectW(&font);
    if (!handle) return nullptr;
    return std::make_shared<const GdiFont>(handle, Ownership::Owned);
}

std::shared_ptr<const GdiFont> GdiFont::System() {
    // The stock object is never deleted, so each surface may hold its own wrapper.
    return std::make_shared<const GdiFont>(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), Ownership::Borrowed);
}

std::shared_ptr<const GdiFont> GdiFont::Borrowed(HFONT font, std::shared_ptr<const void> owner) {
    // `owner` is held as long as the wrapper lives, so whatever keeps the borrowed handle valid
    // stays with it.
    return font ? std::make_shared<const GdiFont>(font, Ownership::Borrowed, std::move(owner)) : nullptr;
}

GdiFont::GdiFont(HFONT font, Ownership ownership, std::shared_ptr<const void> owner)
    : font_(font), ownership_(ownership), owner_(std::move(owner)) {
    // What the mapper realised, read once on a scratch context.
    DeviceContext scratch = DeviceContext::Memory(nullptr);
    // Without a scratch context the font is still usable; its metrics and description just keep
    // their initial values.
    if (!scratch) return;
    HGDIOBJ previous = SelectObject(scratch.Get(), font_);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(scratch.Get(), &metrics)) {
        cellHeight_ = metrics.tmHeight;
        // Cell height less internal leading is the character height, negated to follow the
        // convention for requests: a cell of 16 with a leading of 3 gives -13, which asks for the
        // same size again.
        realised_.height = -(metrics.tmHeight - metrics.tmInternalLeading);
        realised_.weight = metrics.tmWeight;
        realised_.italic = metrics.tmItalic != 0;
        realised_.underline = metrics.tmUnderlined != 0;
        realised_.strikeout = metrics.tmStruckOut != 0;
        realised_.charset = metrics.tmCharSet;
    }
    wchar_t face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(scratch.Get(), LF_FACESIZE, face);
    // The terminator, not the returned count, marks the end of the name, and the search for it
    // stays within the array.
    if (length > 0) realised_.face = Narrowed(std::wstring_view(face, wcsnlen(face, LF_FACESIZE)));
    // The font must leave the scratch context before that is deleted, or a later DeleteObject on
    // the font could fail.
    SelectObject(scratch.Get(), previous);
}

GdiFont::~GdiFont() {
    if (ownership_ == Ownership::Owned) DeleteObject(font_);
}

// Surfaces.

std::unique_ptr<GdiSurface> GdiSurface::Memory(HDC compatible, int32_t pixelsPerInch) {
    DeviceContext dc = DeviceContext::Memory(compatible);
    if (!dc) return nullptr;
    return std::make_unique<GdiSurface>(std::move(dc), Target::Image,
                                        pixelsPerInch > 0 ? pixelsPerInch : kDefaultPixelsPerInch);
}

std::unique_ptr<GdiSurface> GdiSurface::OnWindow(HWND window) {
    DeviceContext dc = DeviceContext::OfWindow(window);
    if (!dc) return nullptr;
    // Vertical pixels per inch; a device that reports none gets the default.
    const int ppi = GetDeviceCaps(dc.Get(), LOGPIXELSY);
    return std::make_unique<GdiSurface>(std::move(dc), Target::Window, ppi > 0 ? ppi : kDefaultPixelsPerInch);
}

std::unique_ptr<GdiSurface> GdiSurface::OnContext(HDC dc) {
    if (!dc) return nullptr;
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    return std::make_unique<GdiSurface>(DeviceContext::Borrowed(dc), Target::Host,
                                        ppi > 0 ? ppi : kDefaultPixelsPerInch);
}

GdiSurface::GdiSurface(DeviceContext dc, Target target, int32_t pixelsPerInch)
    : dc_(std::move(dc)), target_(target), pixelsPerInch_(pixelsPerInch), font_(GdiFont::System()) {
    HDC context = dc_.Get();
    // Taken before anything is changed, so that RestoreDC brings back the host's colours, modes
    // and position too. Zero means the save failed, and the destructor then skips the restore.
    if (target_ == Target::Host) savedState_ = SaveDC(context);
    originalBitmap_ = GetCurrentObject(context, OBJ_BITMAP);
    originalFont_ = SelectObject(context, font_->Handle());
    originalPen_ = SelectObject(context, GetStockObject(BLACK_PEN));
    // The state every new surface promises, set rather than assumed: a window's
    // context may come from a class that keeps its own.
    ::SetBkColor(context, RGB(255, 255, 255));
    ::SetBkMode(context, OPAQUE);
    ::SetTextColor(context, RGB(0, 0, 0));
    ::SetTextAlign(context, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ::SetStretchBltMode(context, COLORONCOLOR);
    ::MoveToEx(context, 0, 0, nullptr);
}

// Runs before the members are destroyed, so the context is still valid and the image and font are
// deselected before their last references can go.
GdiSurface::~GdiSurface() {
    HDC context = dc_.Get();
    if (target_ == Target::Image && originalBitmap_) SelectObject(context, originalBitmap_);
    if (originalFont_) SelectObject(context, originalFont_);
    if (originalPen_) SelectObject(context, originalPen_);
    if (savedState_) RestoreDC(context, savedState_);
    // Last, since the pen must be out of the context before it can be deleted.
    if (penHandle_) DeleteObject(penHandle_);
}

std::unique_ptr<Surface> GdiSurface::CreateCompatibleSurface() { return Memory(dc_.Get(), pixelsPerInch_); }

ImageHandle GdiSurface::CreateCompatibleImage(int32_t width, int32_t height) { return GdiImage::Create(width, height); }

FontHandle GdiSurface::CreateFont(const FontDescription& description) { return GdiFont::Create(description); }

Rgb GdiSurface::TranslateColour(HostColour colour) const { return TranslateHostColour(colour).value_or(Rgb{0, 0, 0}); }

ImageHandle GdiSurface::SelectImage(ImageHandle image) {
    // Only memory surfaces take images. A null answer is ambiguous: it means a refusal, or that no
    // image was selected before.
    if (target_ != Target::Image) return nullptr;
    if (!image) {
        // Putting the original bitmap back frees the image to be selected into another surface.
        SelectObject(dc_.Get(), originalBitmap_);
        return std::exchange(image_, nullptr);
    }
    auto bitmap = std::dynamic_pointer_cast<GdiImage>(image);
    // A bitmap selected into another context cannot be selected here too.
    if (!bitmap || !SelectObject(dc_.Get(), bitmap->Bitmap())) return nullptr;
    // The previous image leaves the context before its reference is handed to the caller, who may
    // drop it at once.
    return std::exchange(image_, std::move(bitmap));
}

FontHandle GdiSurface::SelectFont(FontHandle font) {
    // A null font fails the cast too, so unlike an image a font cannot be deselected, only
    // replaced; on refusal the current one stays.
    auto gdiFont = std::dynamic_pointer_cast<const GdiFont>(font);
    if (!gdiFont || !SelectObject(dc_.Get(), gdiFont->Handle())) return nullptr;
    return std::exchange(font_, std::move(gdiFont));
}

Pen GdiSurface::SelectPen(Pen pen) {
    HPEN handle = CreatePen(PS_SOLID, 1, ColourRef(pen.colour));
    // When no pen can be made, the current one stays selected and is returned.
    if (!handle) return pen_;
    // The new pen goes in first, because the old one cannot be deleted while selected.
    SelectObject(dc_.Get(), handle);
    if (penHandle_) DeleteObject(penHandle_);
    penHandle_ = handle;
    return std::exchange(pen_, pen);
}

void GdiSurface::SetBackgroundColour(Rgb colour) { ::SetBkColor(dc_.Get(), ColourRef(colour)); }

// The enumerator's number goes to GDI unconverted, so it has to equal GDI's own constant; the same
// holds for text alignment and stretch mode.
void GdiSurface::SetBackgroundMode(BackgroundMode mode) { ::SetBkMode(dc_.Get(), static_cast<int>(mode)); }

void GdiSurface::SetTextColour(Rgb colour) { ::SetTextColor(dc_.Get(), ColourRef(colour)); }

void GdiSurface::SetTextAlign(TextAlign align) { ::SetTextAlign(dc_.Get(), static_cast<UINT>(align)); }

void GdiSurface::SetStretchMode(StretchMode mode) { ::SetStretchBltMode(dc_.Get(), static_cast<int>(mode)); }

void GdiSurface::FillRect(const Rect& rect) {
    if (rect.IsEmpty()) return;
    const RECT area{Clamped(rect.left), Clamped(rect.top), Clamped(rect.right), Clamped(rect.bottom)};
    // With no characters to draw, the opaque option just fills the rectangle with the current
    // background colour, right and bottom edges excluded; no brush is needed.
    ExtTextOutA(dc_.Get(), area.left, area.top, ETO_OPAQUE, &area, "", 0, nullptr);
}

void GdiSurface::MoveTo(Point to) { MoveToEx(dc_.Get(), Clamped(to.x), Clamped(to.y), nullptr); }

// Draws from the current position with the selected pen, leaving out the end point, and moves the
// position there: from (0,0) to (5,0) paints x 0 to 4.
void GdiSurface::LineTo(Point to) { ::LineTo(dc_.Get(), Clamped(to.x), Clamped(to.y)); }

void GdiSurface::DrawText(Point at, std::string_view text) {
    TextOutA(dc_.Get(), Clamped(at.x), Clamped(at.y), text.data(), TextLength(text));
}

Size GdiSurface::MeasureText(std::string_view text) const {
    SIZE extent{};
    // Only the width is taken from GDI, zero if measuring fails; the height is the font's cell
    // height, so empty text still has a line's height.
    if (!GetTextExtentPoint32A(dc_.Get(), text.data(), TextLength(text), &extent)) extent.cx = 0;
    return {extent.cx, font_->CellHeight()};
}

void GdiSurface::CopyFrom(Point to, Size size, const Surface& source, Point from) {
    const auto* gdiSource = dynamic_cast<const GdiSurface*>(&source);
    // Only another GDI surface has a context to copy from; with any other source nothing is drawn.
    if (!gdiSource || size.width <= 0 || size.height <= 0) return;
    BitBlt(dc_.Get(), Clamped(to.x), Clamped(to.y), size.width, size.height, gdiSource->Context(), Clamped(from.x),
           Clamped(from.y), SRCCOPY);
}

void GdiSurface::StretchFrom(const Rect& to, const Surface& source, const Rect& from) {
    const auto* gdiSource = dynamic_cast<const GdiSurface*>(&source);
    if (!gdiSource || to.IsEmpty() || from.IsEmpty()) return;
    // The stretch mode of this surface, not of the source, decides how pixels are dropped or
    // repeated.
    StretchBlt(dc_.Get(), Clamped(to.left), Clamped(to.top), to.Width(), to.Height(), gdiSource->Context(),
               Clamped(from.left), Clamped(from.top), from.Width(), from.Height(), SRCCOPY);
}

std::unique_ptr<Surface> CreateMemorySurface(int32_t pixelsPerInch) {
    return GdiSurface::Memory(nullptr, pixelsPerInch);
}

std::optional<Rgb> TranslateHostColour(HostColour colour) {
    COLORREF translated = 0;
    // Also resolves system colour indices to their present colours.
    if (FAILED(OleTranslateColor(colour, nullptr, &translated))) return std::nullopt;
    // Without a palette a palette-relative value keeps its red-green-blue; a
    // palette index (top byte 1) comes back as it went in.
    const uint32_t form = translated >> 24;
    if (form != 0x00 && form != 0x02) return std::nullopt;
    // The form byte is dropped: 0x02336699 passes the test above and gives red 0x99, green 0x66
    // and blue 0x33.
    return Rgb{GetRValue(translated), GetGValue(translated), GetBValue(translated)};
}

}  // namespace spectrel2::platform::gdi
