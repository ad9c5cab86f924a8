/*
 * Turns a property set, a frame size and a measured label cell into the numbers one frame is
 * mapped with. The label cell sets the margins, the margins set the plot rectangle, and the row
 * offsets are then taken from the clamped yMax, so that order of steps matters. Nothing is drawn
 * or kept between calls.
 */
#include "render/frame_layout.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "render/number_rules.hpp"

namespace spectrel2::render {
namespace {

// Gaps between the plot and a scale strip's labels, and around them.
constexpr int64_t kStripMargin = 4;

constexpr int64_t kPercent = kRangePercent;
constexpr double kDecibelRows = 10.0;
// The oscilloscope's zero line sits at 50 % of the range.
constexpr int64_t kZeroPercent = 50;
// The widest decibel label, which the scale strips' margins are made to hold.
constexpr std::string_view kMarginProbe = "-00";

}  // namespace

Picture PictureOf(int32_t visType) {
    switch (visType) {
        case vtFFTLinear: return Picture::LinearSpectrum;
        case vtFFTNormal: return Picture::LogSpectrum;
        case vtFFTFire: return Picture::FireBars;
        case vtFFTGlass: return Picture::GlassBars;
        case vtFFTKryptonite: return Picture::KryptoniteBars;
        default: return Picture::Oscilloscope;
    }
}

// Dividing first drops the part below 1000: 44100 gives 22000, not 22050, and rates under 1000
// give 0.
int32_t TopFrequency(int32_t arrayFrequency) { return arrayFrequency / 1000 * 500; }

int32_t OctaveCount(int32_t n) {
    if (n < 4) return 0;
    // Adding 0.5 before truncating rounds to nearest, so a quotient that lands just under a whole
    // number still counts fully: n = 1024 gives log2(512) = 9.
    return TruncateToInt32(std::log10(static_cast<double>(n / 2)) / std::log10(2.0) + 0.5);
}

platform::Size MeasureLabelCell(const platform::Surface& surface) { return surface.MeasureText(kMarginProbe); }

FrameLayout ComputeFrameLayout(const PropertySet& properties, platform::Size frame, platform::Size labelCell) {
    FrameLayout layout;
    layout.width = frame.width;
    layout.height = frame.height;
    const bool scaleX = IsOn(properties.ScaleXVisible);
    const bool scaleY = IsOn(properties.ScaleYVisible);
    if (scaleX || scaleY) {
        layout.labelWidth = labelCell.width;
        layout.labelHeight = labelCell.height;
    }
    int64_t xMax = int64_t{frame.width} - 1;
    int64_t yMax = int64_t{frame.height} - 1;
    // With a frame 200 wide and labels 20 wide, xMax is 176 instead of 199.
    if (scaleY) xMax = int64_t{frame.width} - layout.labelWidth - kStripMargin;
    if (scaleX) yMax = int64_t{frame.height} - layout.labelHeight - kStripMargin;
    layout.xMax = ClampToCoordinate(xMax);
    layout.yMax = ClampToCoordinate(yMax);
    layout.plotWidth = layout.xMax + 1;
    layout.plotHeight = layout.yMax + 1;

    layout.topFrequency = TopFrequency(properties.ArrayFrequency);
    const int64_t gridMin = properties.GridYMin;
    // Widened to 64 bits because the difference of two extreme 32-bit values would overflow. A
    // reversed range gives a negative span, and with it a negative rangeScale.
    const int64_t span = int64_t{properties.GridYMax} - gridMin;
    layout.rangeScale = span == 0 ? std::numeric_limits<float>::infinity()
                                  : static_cast<float>(static_cast<double>(kPercent) / static_cast<double>(span));
    // For yMax 199 and a range of 20 to 70, the offset is 3980 / 100 = 39 rows and rangeScale is
    // 2.
    layout.rangeOffset = SaturateToInt32(int64_t{layout.yMax} * gridMin / kPercent);
    layout.dbTop = SaturateToInt32(gridMin * int64_t{kLabelDecibels} / kPercent);
    layout.dbPerRow = static_cast<float>(static_cast<double>(span) / kDecibelRows);
    layout.octaveCount = OctaveCount(properties.WindowArraySize);

    layout.sampleHalfRows = static_cast<float>(layout.yMax / 2.0);
    // Kept fractional, unlike rangeOffset: the same range gives 199 * 30 / 100 = 59.7, which
    // scaled by 2 puts silence on row 119.
    layout.sampleZeroRow =
        static_cast<float>(static_cast<double>(int64_t{layout.yMax} * (kZeroPercent - gridMin)) / kPercent);
    return layout;
}

}  // namespace spectrel2::render
