#include "render/compose_frame.hpp"

#include <algorithm>
#include <charconv>

#include "render/bar_cache.hpp"
#include "render/curves.hpp"
#include "render/frame_layout.hpp"
#include "render/number_rules.hpp"
#include "render/scale_labels.hpp"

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

// A label as a signed decimal integer.
class LabelText {
public:
    explicit LabelText(int64_t value) {
        const auto result = std::to_chars(digits_, digits_ + sizeof digits_, value);
        length_ = static_cast<std::size_t>(result.ptr - digits_);
    }
    std::string_view View() const { return {digits_, length_}; }

private:
    char digits_[24];
    std::size_t length_ = 0;
};

void FillWith(Surface& surface, Rgb colour, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    surface.SetBackgroundColour(colour);
    surface.FillRect({ClampToCoordinate(left), ClampToCoordinate(top), ClampToCoordinate(right),
                      ClampToCoordinate(bottom)});
}

void DrawGrid(Surface& surface, const FrameLayout& layout, Picture picture, Rgb colour) {
    const int64_t xMax = layout.xMax;
    const int64_t yMax = layout.yMax;
    const int64_t rowParts = picture == Picture::Oscilloscope ? kOscilloscopeRowParts : kSpectrumRowParts;
    for (int64_t t = 0; t <= rowParts; ++t) {
        const int64_t y = t * yMax / rowParts;
        FillWith(surface, colour, 0, y, xMax + 1, y + 1);
    }
    // Vertical lines stop one row short of the plot's bottom.
    const int64_t columnParts =
        picture == Picture::LogSpectrum ? int64_t{layout.octaveCount} + 1 : int64_t{kLinearColumnParts};
    if (columnParts <= 0) return;
    for (int64_t t = 0; t <= columnParts; ++t) {
        const int64_t x = xMax * t / columnParts;
        FillWith(surface, colour, x, 0, x + 1, yMax);
    }
}

void DrawPicture(Surface& surface, const FrameLayout& layout, Picture picture, const FrameSource& source) {
    const PropertySet& properties = source.properties;
    switch (picture) {
        case Picture::FireBars:
            DrawBars(surface, layout, BarStyle::Fire, source.buffers, properties.ArrayChannels, source.barCache);
            return;
        case Picture::GlassBars:
            DrawBars(surface, layout, BarStyle::Glass, source.buffers, properties.ArrayChannels, source.barCache);
            return;
        case Picture::KryptoniteBars:
            DrawBars(surface, layout, BarStyle::Kryptonite, source.buffers, properties.ArrayChannels,
                     source.barCache);
            return;
        default:
            DrawCurves(surface, layout, picture, source.buffers, properties.ArrayChannels,
                       surface.TranslateColour(properties.LineColorLeft),
                       surface.TranslateColour(properties.LineColorRight));
            return;
    }
}

void DrawHorizontalScale(Surface& surface, const FrameLayout& layout, Picture picture, int32_t n) {
    const int32_t top = ClampToCoordinate(int64_t{layout.plotHeight} + kLabelGap);
    const int32_t probeWidth = surface.MeasureText(HorizontalProbeText(picture, n)).width;
    surface.SetTextAlign(platform::TextAlign::CentreTop);
    const ScaleLabels labels = HorizontalLabels(layout, picture, n, probeWidth);
    for (const ScaleLabel& label : labels.Items()) {
        surface.DrawText({label.position, top}, LabelText(label.value).View());
    }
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
    if (scaleX) FillWith(surface, strip, 0, layout.plotHeight, right, bottom);
    if (scaleY) FillWith(surface, strip, layout.plotWidth, 0, right, bottom);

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
    const platform::Pen previous = surface.SelectPen({surface.TranslateColour(platform::SystemColourValue(first))});
    surface.MoveTo({right, 0});
    surface.LineTo({right, bottom});
    surface.LineTo({0, bottom});
    surface.SelectPen({surface.TranslateColour(platform::SystemColourValue(second))});
    surface.LineTo({0, 0});
    surface.LineTo({right, 0});
    surface.SelectPen(previous);
}

void DrawBorder(Surface& surface, int32_t width, int32_t height, const PropertySet& properties) {
    using platform::SystemColour;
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

}  // namespace

platform::FontDescription DefaultScaleFont(int32_t pixelsPerInchY) {
    platform::FontDescription font;
    font.face = "Small Fonts";
    font.height = -MulDiv(kScaleFontPoints, pixelsPerInchY, kPointsPerInch);
    font.weight = kScaleFontWeight;
    font.charset = 0;
    return font;
}

void DrawFrame(Surface& surface, int32_t width, int32_t height, const FrameSource& source,
               platform::FontHandle& scaleFont) {
    const PropertySet& properties = source.properties;
    surface.SetBackgroundColour(surface.TranslateColour(properties.BackColor));
    surface.FillRect({0, 0, width, height});

    const bool scales = IsOn(properties.ScaleXVisible) || IsOn(properties.ScaleYVisible);
    platform::Size labelCell;
    platform::FontHandle previousFont;
    bool fontSelected = false;
    if (scales) {
        if (!scaleFont) scaleFont = surface.CreateFont(DefaultScaleFont(surface.PixelsPerInchY()));
        labelCell = MeasureLabelCell(surface);
        if (scaleFont) {
            previousFont = surface.SelectFont(scaleFont);
            fontSelected = true;
        }
    }
    const FrameLayout layout = ComputeFrameLayout(properties, {width, height}, labelCell);
    const Picture picture = PictureOf(properties.VisType);

    if (IsOn(properties.GridVisible)) DrawGrid(surface, layout, picture, surface.TranslateColour(properties.GridColor));
    DrawPicture(surface, layout, picture, source);
    if (scales) DrawScales(surface, layout, picture, properties);
    if (fontSelected) surface.SelectFont(std::move(previousFont));
    DrawBorder(surface, width, height, properties);
}

void ComposeFrame(Surface& target, const Rect& bounds, const FrameSource& source, platform::FontHandle& scaleFont) {
    const int64_t frameWidth = std::max<int64_t>(0, int64_t{bounds.right} - bounds.left);
    const int64_t frameHeight = std::max<int64_t>(0, int64_t{bounds.bottom} - bounds.top);
    if (frameWidth > kMaxFrameSide || frameHeight > kMaxFrameSide || frameWidth * frameHeight > kMaxFramePixels) {
        return;
    }
    const auto width = static_cast<int32_t>(frameWidth);
    const auto height = static_cast<int32_t>(frameHeight);

    auto surface = target.CreateCompatibleSurface();
    if (!surface) return;
    auto image = surface->CreateCompatibleImage(width, height);
    const bool hasImage = image != nullptr;
    auto previousImage = surface->SelectImage(std::move(image));
    DrawFrame(*surface, width, height, source, scaleFont);
    if (hasImage) target.CopyFrom({bounds.left, bounds.top}, {width, height}, *surface, {0, 0});
    surface->SelectImage(std::move(previousImage));
}

}  // namespace spectrel2::render
