/*
 * Turns a frame's layout into the numbers along its scales, as label values with pixel positions;
 * nothing here draws or measures text. The caller measures the HorizontalProbeText string in the
 * scale font and passes its width to HorizontalLabels, while DecibelRowsOf picks the row kind for
 * VerticalLabels. Both label functions derive a step from the text size and the plot size, then
 * walk the grid by that step, so small plots get fewer labels. They keep no state between calls.
 */
#include "render/scale_labels.hpp"

#include <cmath>

#include "render/number_rules.hpp"
#include "spectrel2/limits.hpp"

namespace spectrel2::render {
namespace {

// The linear scales label the inner part boundaries, 1..10; the decibel
// scales their grid rows.
constexpr int64_t kLinearParts = kLinearColumnParts;
constexpr int64_t kSpectrumRows = kSpectrumRowParts;
constexpr int64_t kOscilloscopeRows = kOscilloscopeRowParts;
// Every frequency scale is probed with the widest label a 44.1 kHz frame shows.
constexpr std::string_view kFrequencyProbe = "22000";
constexpr std::string_view kOctaveProbe = "-00";

// Oscilloscope rows: the row of sample value v shows |v| / 32767 * 32000 / 32767;
// the centre row is shown at the level of a one-unit sample.
constexpr double kScopeRowAmplitude = 8000.0;
constexpr double kScopeCentreRows = 4.0;
constexpr double kSilentAmplitude = 0.00003;
constexpr double kDecibelsPerDecade = 20.0;
constexpr double kLabelRoundUp = 0.1;

}  // namespace

void ScaleLabels::Add(ScaleLabel label) {
    if (count_ < kCapacity) items_[count_++] = label;
}

DecibelRows DecibelRowsOf(int32_t visType) {
    return visType == vtAnalog ? DecibelRows::Oscilloscope : DecibelRows::Spectrum;
}

std::string HorizontalProbeText(Picture picture, int32_t n) {
    switch (picture) {
        // Sample labels stay below n, so n itself has at least as many digits as the widest of
        // them.
        case Picture::Oscilloscope: return std::to_string(n);
        case Picture::LogSpectrum: return std::string(kOctaveProbe);
        default: return std::string(kFrequencyProbe);
    }
}

std::string_view HorizontalUnitText(Picture picture) { return picture == Picture::Oscilloscope ? "smpl" : "Hz"; }

ScaleLabels HorizontalLabels(const FrameLayout& layout, Picture picture, int32_t n, int32_t probeWidth) {
    ScaleLabels labels;
    const int64_t plotWidth = layout.plotWidth;
    if (plotWidth <= 0) return labels;

    if (picture == Picture::LogSpectrum) {
        const int64_t octaves = layout.octaveCount;
        // Integer division plus 1 makes the step at least 1 for non-negative input: 10 octaves, a
        // 20 pixel probe and a 150 pixel plot give 200 / 150 + 1 = 2, so v runs 1, 3, 5, 7, 9.
        const int64_t step = octaves * probeWidth / plotWidth + 1;
        if (step <= 0) return labels;
        const float spacing = static_cast<float>(static_cast<double>(plotWidth) / static_cast<double>(octaves + 1));
        for (int64_t v = step - 1; v < octaves; v += step) {
            // Each octave below the top halves the frequency: with a top of 22050, the last v,
            // octaves - 1, gives 11025. The top itself gets no label.
            const double frequency =
                std::ldexp(static_cast<double>(layout.topFrequency), -static_cast<int>(octaves - v));
            labels.Add({TruncateToInt32(frequency), TruncateToCoordinate(static_cast<double>(v + 1) * spacing)});
        }
        return labels;
    }

    const int64_t step = int64_t{probeWidth} * kLinearParts / plotWidth + 1;
    if (step <= 0) return labels;
    const int64_t scaleEnd = picture == Picture::Oscilloscope ? int64_t{n} : int64_t{layout.topFrequency};
    for (int64_t t = step; t < kLinearParts; t += step) {
        // Multiplying in 64 bits before dividing keeps the product from overflowing and loses only
        // the final fraction.
        labels.Add({t * scaleEnd / kLinearParts, ClampToCoordinate(t * plotWidth / kLinearParts)});
    }
    return labels;
}

ScaleLabels VerticalLabels(const FrameLayout& layout, DecibelRows rows, int32_t gridYMin, int32_t textHeight) {
    ScaleLabels labels;
    const int64_t plotHeight = layout.plotHeight;
    if (plotHeight <= 0) return labels;
    const int64_t rowCount = rows == DecibelRows::Spectrum ? kSpectrumRows : kOscilloscopeRows;
    const int64_t labelHeight = layout.labelHeight;
    const int64_t step = int64_t{textHeight} * rowCount / plotHeight + 1;
    // The first label keeps clear of the unit text at the top; a plot too low
    // for that gives this denominator 0 or less, and then no labels.
    const int64_t room = (plotHeight - 2) * step / rowCount - labelHeight / rowCount;
    if (step <= 0 || room <= 0) return labels;
    const int64_t first = labelHeight / room + step;

    const float rowShift = static_cast<float>(static_cast<double>(int64_t{gridYMin} * kOscilloscopeRows) / kRangePercent);
    for (int64_t t = first; t < rowCount; t += step) {
        // Half the label height is taken off so that the text is centred on its grid row.
        const int32_t top = ClampToCoordinate(t * plotHeight / rowCount - labelHeight / 2);
        if (rows == DecibelRows::Spectrum) {
            const double level = -static_cast<double>(layout.dbTop) - static_cast<double>(t) * layout.dbPerRow;
            labels.Add({TruncateToInt32(level), top});
            continue;
        }
        // Undoes the range shift and zoom, giving the signed distance from the centre row.
        // Unshifted and at scale 1, row 2 gives 2; for a full scale of 32767 that is amplitude
        // 0.488, or -6.2 dB, labelled -6.
        const double rowsFromCentre = (kScopeCentreRows - rowShift) - static_cast<double>(t) / layout.rangeScale;
        const double amplitude = std::fabs(rowsFromCentre * kScopeRowAmplitude / kFullScale);
        // At the centre row the amplitude is 0 and its logarithm would be minus infinity; the
        // one-unit level gives about -90 dB instead.
        const float a = amplitude <= kSilentAmplitude ? static_cast<float>(1.0 / kFullScale)
                                                      : static_cast<float>(amplitude);
        const float level = static_cast<float>(kDecibelsPerDecade * std::log10(static_cast<double>(a)));
        labels.Add({RoundLabel(level), top});
    }
    return labels;
}

int32_t RoundLabel(float x) {
    const double value = x;
    // Tested before 0.1 is added, so -0.95 gives 0 and not -1; NaN also ends here.
    if (TruncateToInt32(value) == 0) return 0;
    const int32_t magnitude = TruncateToInt32(std::fabs(value) + kLabelRoundUp);
    return value > 0 ? magnitude : -magnitude;
}

}  // namespace spectrel2::render
