#include "render/compose_frame.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "render/bar_cache.hpp"
#include "render/curves.hpp"
#include "render/frame_layout.hpp"
#include "render/number_rules.hpp"
#include "render/scale_labels.hpp"
#include "render/surface_selections.hpp"

namespace spectrel2::render {
namespace {

using platform::Point;
using platform::Rect;
using platform::Rgb;
using platform::Surface;

constexpr int32_t kScaleFontPoints = 7;
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kScaleFontWeight = 400;
// Labels keep this gap to the plot; the vertical unit text stands near the top.
constexpr int32_t kLabelGap = 3;
constexpr int32_t kVerticalUnitRow = 2;
// The strips reach one pixel past the margins they take.
constexpr int64_t kStripOverhang = 4;
// Pixels of a band of a frame with bars: 256 KB of 32-bit pixels, half of a
// usual second-level cache.
constexpr int32_t kBandPixels = 1 << 16;

// A label as a signed decimal integer.
class LabelText {
public:
    // The longest int64_t, the minimum with its sign, takes 20 characters, so the conversion
    // cannot run out of room and its error code needs no check.
    explicit LabelText(int64_t value) {
        const auto result = std::to_chars(digits_, digits_ + sizeof digits_, value);
        length_ = static_cast<std::size_t>(result.ptr - digits_);
    }
    // Points into this object's own digits, without a terminating zero. A temporary LabelText is
    // fine as a call argument because it lives until the full expression ends.
    std::string_view View() const { return {digits_, length_}; }

private:
    char digits_[24];
    std::size_t length_ = 0;
};

// Takes 64-bit edges so that callers can add margins to plot sizes without overflow; each edge is
// limited to the coordinate range only here. It leaves the background colour changed.
void FillWith(Surface& surface, Rgb colour, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    surface.SetBackgroundColour(colour);
    surface.FillRect({ClampToCoordinate(left), ClampToCoordinate(top), ClampToCoordinate(right),
                      ClampToCoordinate(bottom)});
}

// The grid's pixels in columns `columns.first` to `columns.second` - 1.
void DrawGrid(Surface& surface, const FrameLayout& layout, Picture picture, Rgb colour,
              std::pair<int64_t, int64_t> columns) {
    const int64_t xMax = layout.xMax;
    const int64_t yMax = layout.yMax;
    const int64_t rowParts = picture == Picture::Oscilloscope ? kOscilloscopeRowParts : kSpectrumRowParts;
    const int64_t rowLeft = std::max<int64_t>(0, columns.first);
    // xMax is itself a grid column, hence the + 1 for an exclusive right edge. A band wholly right
    // of the plot gets rowLeft >= rowRight, and the loop draws no rows.
    const int64_t rowRight = std::min(xMax + 1, columns.second);
    for (int64_t t = 0; t <= rowParts && rowLeft < rowRight; ++t) {
        const int64_t y = t * yMax / rowParts;
        FillWith(surface, colour, rowLeft, y, rowRight, y + 1);
    }
    // Vertical lines stop one row short of the plot's bottom.
    const int64_t columnParts =
        picture == Picture::LogSpectrum ? int64_t{layout.octaveCount} + 1 : int64_t{kLinearColumnParts};
    // Guards the division below when the octave count is -1 or less.
    if (columnParts <= 0) return;
    for (int64_t t = 0; t <= columnParts; ++t) {
        // The position comes from the whole plot and is then tested against the band, so a line
        // falls in the same column however the frame is split.
        const int64_t x = xMax * t / columnParts;
        if (x >= columns.first && x < columns.second) FillWith(surface, colour, x, 0, x + 1, yMax);
    }
}

// For a grid drawn in one pass: DrawGrid's limits reduce this to columns 0 to xMax.
constexpr std::pair<int64_t, int64_t> kAllColumns{std::numeric_limits<int64_t>::min(),
                                                  std::numeric_limits<int64_t>::max()};

// An empty result means the picture is drawn with curves instead of bars.
std::optional<BarStyle> BarStyleOf(Picture picture) {
    switch (picture) {
        case Picture::FireBars: return BarStyle::Fire;
        case Picture::GlassBars: return BarStyle::Glass;
        case Picture::KryptoniteBars: return BarStyle::Kryptonite;
        default: return std::nullopt;
    }
}

void DrawHorizontalScale(Surface& surface, const FrameLayout& layout, Picture picture, int32_t n) {
    const int32_t top = ClampToCoordinate(int64_t{layout.plotHeight} + kLabelGap);
    // The label width has to be known before the labels are chosen, so it is measured on a probe
    // text, in the font DrawFrame has selected by now.
    const int32_t probeWidth = surface.MeasureText(HorizontalProbeText(picture, n)).width;
    surface.SetTextAlign(platform::TextAlign::CentreTop);
    const ScaleLabels labels = HorizontalLabels(layout, picture, n, probeWidth);
    for (const ScaleLabel& label : labels.Items()) {
        surface.DrawText({label.position, top}, LabelText(label.value).View());
    }
    // Label positions are centres, but the unit text starts at the left edge, so the alignment
    // changes between them.
    surface.SetTextAlign(platform::TextAlign::LeftTop);
    surface.DrawText({kLabelGap, top}, HorizontalUnitText(picture));
}

void DrawVerticalScale(Surface& surface, const FrameLayout& layout, const PropertySet& properties) {
    const int32_t left = ClampToCoordinate(int64_t{layout.plotWidth} + kLabelGap);
    // Every text of a font measures its cell height, the scale font's here.
    const int32_t textHeight = MeasureLabelCell(surface).height;
    surface.SetTextAlign(platform::TextAlign::LeftTop);
    const DecibelRows rows = DecibelRowsOf(properties.VisType);
    const ScaleLabels labels = VerticalLabels(layout, rows, properties.GridYMin, textHeight);
    for (const ScaleLabel& label : labels.Items()) {
        surface.DrawText({left, label.position}, LabelText(label.value).View());
    }
    surface.DrawText({left, kVerticalUnitRow}, kVerticalUnitText);
}

void DrawScales(Surface& surface, const FrameLayout& layout, Picture picture, const PropertySet& properties) {
    const bool scaleX = IsOn(properties.ScaleXVisible);
    const bool scaleY = IsOn(properties.ScaleYVisible);
    const Rgb strip = surface.TranslateColour(properties.ScaleColor);
    const int64_t right = int64_t{layout.plotWidth} + layout.labelWidth + kStripOverhang;
    const int64_t bottom = int64_t{layout.plotHeight} + layout.labelHeight + kStripOverhang;
    // Both strips run to the same right and bottom edges and overlap in the corner. They are
    // filled before either scale's text, since the second strip would otherwise paint over labels
    // of the first that reach into the corner.
    if (scaleX) FillWith(surface, strip, 0, layout.plotHeight, right, bottom);
    if (scaleY) FillWith(surface, strip, layout.plotWidth, 0, right, bottom);

    // Text is drawn without its own background so that the strip colour stays visible around the
    // glyphs; opaque mode is set again at the end.
    surface.SetBackgroundMode(platform::BackgroundMode::Transparent);
    surface.SetTextColour(surface.TranslateColour(properties.TextColor));
    if (scaleX) DrawHorizontalScale(surface, layout, picture, properties.WindowArraySize);
    if (scaleY) DrawVerticalScale(surface, layout, properties);
    surface.SetBackgroundMode(platform::BackgroundMode::Opaque);
}

// The outline path right column, bottom row, left column, top row; the first
// two in `first`, the last two in `second`. Lines leave out their end points.
void DrawBevel(Surface& surface, int32_t width, int32_t height, platform::SystemColour first,
               platform::SystemColour second) {
    const int32_t right = width - 1;
    const int32_t bottom = height - 1;
    PenSelection pen(surface, {surface.TranslateColour(platform::SystemColourValue(first))});
    surface.MoveTo({right, 0});
    surface.LineTo({right, bottom});
    surface.LineTo({0, bottom});
    pen.Change({surface.TranslateColour(platform::SystemColourValue(second))});
    surface.LineTo({0, 0});
    surface.LineTo({right, 0});
}

void DrawBorder(Surface& surface, int32_t width, int32_t height, const PropertySet& properties) {
    using platform::SystemColour;
    // The border lies inside the frame, one pixel wide, over whatever is already there. Other
    // style values draw nothing.
    switch (properties.BorderStyle) {
        case bSingle: {
            const Rgb colour = surface.TranslateColour(properties.BorderColor);
            FillWith(surface, colour, 0, 0, width, 1);
            FillWith(surface, colour, int64_t{width} - 1, 0, width, height);
            FillWith(surface, colour, 0, int64_t{height} - 1, width, height);
            FillWith(surface, colour, 0, 0, 1, height);
            return;
        }
        case bLowered: DrawBevel(surface, width, height, SystemColour::ButtonHighlight, SystemColour::ButtonShadow); return;
        case bRaised: DrawBevel(surface, width, height, SystemColour::ButtonShadow, SystemColour::ButtonHighlight); return;
        default: return;
    }
}

// Colours already translated for the surface, so the bands need not translate them again.
struct Background {
    Rgb colour;
    bool grid = false;
    Rgb gridColour;
};

// Background, grid and bars write the bars' pixels two or three times: band
// by band they do so while the band is in the nearest caches (a band is
// 256 KB, and the software back end keeps each column contiguous). The bands
// are whole columns and every drawing keeps within its band, so the picture
// is that of the whole frame drawn at once.
void DrawBandsOfBars(Surface& surface, const FrameLayout& layout, Picture picture, BarStyle style,
                     std::span<const BarRun> bars, const BarCache* cache, const Background& background) {
    const int32_t bandColumns = std::max(1, kBandPixels / std::max(1, layout.height));
    for (int32_t left = 0; left < layout.width; left += bandColumns) {
        const int32_t right = static_cast<int32_t>(std::min<int64_t>(layout.width, int64_t{left} + bandColumns));
        surface.SetBackgroundColour(background.colour);
        surface.FillRect({left, 0, right, layout.height});
        if (background.grid) DrawGrid(surface, layout, picture, background.gridColour, {left, right});
        DrawBars(surface, layout, style, bars, cache, {left, right});
    }
}

// Everything but the border, which is drawn in the surface's own font: the
// scale font is selected for the frame's content alone.
void DrawContent(Surface& surface, int32_t width, int32_t height, const FrameSource& source,
                 platform::FontHandle& scaleFont) {
    const PropertySet& properties = source.properties;
    const bool scales = IsOn(properties.ScaleXVisible) || IsOn(properties.ScaleYVisible);
    platform::Size labelCell;
    if (scales) {
        if (!scaleFont) scaleFont = surface.CreateFont(DefaultScaleFont(surface.PixelsPerInchY()));
        labelCell = MeasureLabelCell(surface);
    }
    // The margins are measured in the default font, the labels drawn in the scale font.
    const FontSelection font(surface, scales ? scaleFont : platform::FontHandle{});
    const FrameLayout layout = ComputeFrameLayout(properties, {width, height}, labelCell);
    const Picture picture = PictureOf(properties.VisType);
    const std::optional<BarStyle> barStyle = BarStyleOf(picture);
    // Bars are measured before anything is drawn, so that they can be drawn band by band.
    const std::span<const BarRun> bars =
        barStyle ? MeasureBars(layout, *barStyle, source.buffers, properties.ArrayChannels, source.barCache)
                 : std::span<const BarRun>{};

    const Rgb background = surface.TranslateColour(properties.BackColor);
    const bool grid = IsOn(properties.GridVisible);
    const Rgb gridColour = surface.TranslateColour(properties.GridColor);
    if (bars.empty()) {
        surface.SetBackgroundColour(background);
        surface.FillRect({0, 0, width, height});
        if (grid) DrawGrid(surface, layout, picture, gridColour, kAllColumns);
        if (!barStyle) {
            DrawCurves(surface, layout, picture, source.buffers, properties.ArrayChannels,
                       surface.TranslateColour(properties.LineColorLeft),
                       surface.TranslateColour(properties.LineColorRight));
        }
    } else {
        DrawBandsOfBars(surface, layout, picture, *barStyle, bars, source.barCache, {background, grid, gridColour});
    }
    if (scales) DrawScales(surface, layout, picture, properties);
}

}  // namespace

platform::FontDescription DefaultScaleFont(int32_t pixelsPerInchY) {
    platform::FontDescription font;
    font.face = "Small Fonts";
    // At 96 pixels per inch this is 7 * 96 / 72, which gives a height of -9.
    font.height = -MulDiv(kScaleFontPoints, pixelsPerInchY, kPointsPerInch);
    font.weight = kScaleFontWeight;
    font.charset = 0;
    return font;
}

void DrawFrame(Surface& surface, int32_t width, int32_t height, const FrameSource& source,
               platform::FontHandle& scaleFont) {
    DrawContent(surface, width, height, source, scaleFont);
    DrawBorder(surface, width, height, source.properties);
}

void FrameCanvas::Clear() {
    if (surface_ && image_) surface_->SelectImage(nullptr);
    surface_.reset();
    image_.reset();
}

Surface* FrameCanvas::Adopt(const Key& key, std::unique_ptr<Surface> surface) {
    if (!surface) return nullptr;
    key_ = key;
    surface_ = std::move(surface);
    image_ = surface_->CreateCompatibleImage(key.size.width, key.size.height);
    if (image_) surface_->SelectImage(image_);
    return surface_.get();
}

// A frame leaves its surface with the colours, modes and pen position it drew
// with last (its pen and font selections end with their scopes): the next one
// starts from those of a new surface.
Surface* FrameCanvas::Reused() {
    Surface& surface = *surface_;
    surface.SetBackgroundColour({255, 255, 255});
    surface.SetBackgroundMode(platform::BackgroundMode::Opaque);
    surface.SetTextColour({0, 0, 0});
    surface.SetTextAlign(platform::TextAlign::LeftTop);
    surface.SetStretchMode(platform::StretchMode::ColourOnColour);
    surface.MoveTo({0, 0});
    return &surface;
}

void ComposeFrame(Surface& target, const Rect& bounds, const FrameSource& source, platform::FontHandle& scaleFont) {
    FrameCanvas canvas;
    ComposeFrame(target, bounds, source, scaleFont, canvas);
}

void ComposeFrame(Surface& target, const Rect& bounds, const FrameSource& source, platform::FontHandle& scaleFont,
                  FrameCanvas& canvas) {
    const int64_t frameWidth = std::max<int64_t>(0, int64_t{bounds.right} - bounds.left);
    const int64_t frameHeight = std::max<int64_t>(0, int64_t{bounds.bottom} - bounds.top);
    if (frameWidth > kMaxFrameSide || frameHeight > kMaxFrameSide || frameWidth * frameHeight > kMaxFramePixels) {
        return;
    }
    const auto width = static_cast<int32_t>(frameWidth);
    const auto height = static_cast<int32_t>(frameHeight);
    // A window surface that shows its drawing only when released is an
    // off-screen image already, kept by its window: the frame is drawn on it.
    if (bounds.left == 0 && bounds.top == 0 && target.DeferredWindowSize() == platform::Size{width, height}) {
        DrawFrame(target, width, height, source, scaleFont);
        return;
    }

    const FrameCanvas::Key key{typeid(target), target.PixelsPerInchY(), {width, height}};
    Surface* surface = canvas.Ready(key, [&] { return target.CreateCompatibleSurface(); });
    if (!surface) return;
    DrawFrame(*surface, width, height, source, scaleFont);
    if (canvas.Image()) target.CopyFrom({bounds.left, bounds.top}, {width, height}, *surface, {0, 0});
}

}  // namespace spectrel2::render
