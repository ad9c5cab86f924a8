#include "input/pointer_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/frame_layout.hpp"
#include "render/number_rules.hpp"

namespace spectrel2::input {
namespace {

using render::Picture;

// The vertical scale's percent and decibels: those of the frame's labels.
constexpr int64_t kPercent = render::kRangePercent;
constexpr auto kLabelDecibels = static_cast<double>(render::kLabelDecibels);
constexpr double kDecibelsPerDecade = 20.0;  // amplitude ratios

// The pointer's axes: the frequency or sample axis reaches its end at column
// W, the level axis its bottom at row H.
struct PointerAxes {
    int32_t w = 0;
    int32_t h = 0;
};

PointerAxes AxesOf(const render::FrameLayout& layout, const PropertySet& properties) {
    return {render::IsOn(properties.ScaleYVisible) ? layout.xMax : layout.plotWidth,
            render::IsOn(properties.ScaleXVisible) ? layout.yMax : layout.plotHeight};
}

// A real result as an event value: truncated toward zero and saturated at the
// 32-bit range, as the integer results are; 0 for anything that is not a
// finite number (the logarithm of 0, a division by 0).
int32_t ToValue(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr auto kLowest = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr auto kHighest = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(std::trunc(value), kLowest, kHighest));
}

// `scale` × x / w in exact integers, the product first.
int32_t ScaleColumn(int64_t scale, int32_t x, int32_t w) {
    if (w == 0) return 0;
    return render::SaturateToInt32(scale * x / w);
}

// One octave per w / log2(n) columns, ending at topFrequency at column w.
int32_t LogFrequency(int32_t topFrequency, int32_t n, int32_t x, int32_t w) {
    const double octaves = std::log10(static_cast<double>(n)) / std::log10(2.0);
    const double octavesBelowTop = static_cast<double>(int64_t{w} - x) * octaves / w;
    return ToValue(topFrequency / std::pow(2.0, octavesBelowTop));
}

// The spectrum level of row y: -dbTop at the top, 90 dB further down per full range.
int32_t SpectrumLevel(int32_t dbTop, float span, int32_t y, int32_t h) {
    return ToValue(-static_cast<double>(dbTop) - static_cast<double>(span) * kLabelDecibels * y / h);
}

// The oscilloscope's sample value at row y as a fraction of full scale (1 at
// the top, -1 at row h with the default range), in dB by its magnitude.
int32_t SampleLevel(float span, float offset, int32_t y, int32_t h) {
    const double fraction = (1.0 - 2.0 * y / h) * static_cast<double>(span) - static_cast<double>(offset);
    return ToValue(kDecibelsPerDecade * std::log10(std::fabs(fraction)));
}

}  // namespace

SignalValue MapPointer(const PropertySet& properties, platform::Size control, platform::Size labelCell,
                       platform::Point at) {
    const render::FrameLayout layout = render::ComputeFrameLayout(properties, control, labelCell);
    const PointerAxes axes = AxesOf(layout, properties);
    const int64_t gridMin = properties.GridYMin;
    const int64_t gridMax = properties.GridYMax;
    // Both rounded to single precision before they scale a row.
    const auto span = static_cast<float>(static_cast<double>(gridMax - gridMin) / static_cast<double>(kPercent));
    const auto offset = static_cast<float>(static_cast<double>(gridMin + gridMax - kPercent) / static_cast<double>(kPercent));

    switch (render::PictureOf(properties.VisType)) {
        case Picture::Oscilloscope:
            return {ScaleColumn(properties.WindowArraySize, at.x, axes.w), SampleLevel(span, offset, at.y, axes.h)};
        case Picture::LogSpectrum:
            return {LogFrequency(layout.topFrequency, properties.WindowArraySize, at.x, axes.w),
                    SpectrumLevel(layout.dbTop, span, at.y, axes.h)};
        case Picture::LinearSpectrum:
        case Picture::FireBars:
        case Picture::GlassBars:
        case Picture::KryptoniteBars:
            break;
    }
    return {ScaleColumn(layout.topFrequency, at.x, axes.w), SpectrumLevel(layout.dbTop, span, at.y, axes.h)};
}

}  // namespace spectrel2::input
