#pragma once

// The quantities one frame is laid out with: the plot rectangle, the scale
// strips' margins and the scales' value mapping. The renderer and the pointer
// mapping compute them with the same function, so both read the same axes.

#include <cmath>
#include <cstdint>

#include "platform/drawing.hpp"
#include "platform/geometry.hpp"
#include "render/frame_properties.hpp"

namespace spectrel2::render {

// What a VisType draws. Values outside 1..5 draw the oscilloscope.
enum class Picture { Oscilloscope, LinearSpectrum, LogSpectrum, FireBars, GlassBars, KryptoniteBars };
Picture PictureOf(int32_t visType);

// An automation boolean as stored (sign-extended): any value but 0 is on.
constexpr bool IsOn(int32_t automationBoolean) { return automationBoolean != 0; }

// The grid and the scales divide the plot into equal parts: rows in 8 for the
// oscilloscope and 9 for the spectra, columns in 11 on the linear axes (the
// log axis has one part per octave and one more).
inline constexpr int32_t kOscilloscopeRowParts = 8;
inline constexpr int32_t kSpectrumRowParts = 9;
inline constexpr int32_t kLinearColumnParts = 11;

// GridYMin and GridYMax give the vertical range in percent of the full range.
inline constexpr int32_t kRangePercent = 100;
// Decibels the scale labels and the pointer give the full range. The curves'
// mapping uses 91 (kLevelRange), which leaves the label rows slightly off the grid.
inline constexpr int32_t kLabelDecibels = 90;

// The bins a spectrum of `n` display entries shows, entries 1 .. n/2 - 1: the
// constant term (entry 0) and entry n/2 hold no level.
constexpr int64_t SpectrumBins(int64_t n) { return n / 2 - 1; }

struct FrameLayout {
    int32_t width = 0;   // of the whole frame, pixels
    int32_t height = 0;
    // "-00" in the system font; both 0 when neither scale strip is visible.
    int32_t labelWidth = 0;
    int32_t labelHeight = 0;
    // The plot rectangle is columns 0..xMax and rows 0..yMax; the vertical scale
    // strip starts at column plotWidth, the horizontal one at row plotHeight.
    // Either may be 0 or negative on a frame too small for its strips.
    int32_t xMax = -1;
    int32_t yMax = -1;
    int32_t plotWidth = 0;   // xMax + 1
    int32_t plotHeight = 0;  // yMax + 1
    int32_t topFrequency = 0;  // Hz at the plot's right edge
    // Rows per unit of the vertical range: 100 / (GridYMax - GridYMin);
    // infinite when the range is empty (see EmptyRange).
    float rangeScale = 1.0f;
    int32_t rangeOffset = 0;   // yMax * GridYMin / 100, rows
    int32_t dbTop = 0;         // GridYMin * kLabelDecibels / 100, dB below full scale at row 0
    float dbPerRow = 10.0f;    // (GridYMax - GridYMin) / 10, dB per decibel grid row
    int32_t octaveCount = 0;   // log2(N / 2) for the powers of four N takes
    // The oscilloscope's sample-to-row mapping: rows per full-scale half
    // (yMax / 2) and the row of sample 0 before scaling (yMax * (50 - GridYMin) / 100).
    float sampleHalfRows = 0.0f;
    float sampleZeroRow = 0.0f;

    // GridYMax == GridYMin: the vertical range shows a single level, and every
    // value is drawn on the plot's bottom row (a flat picture).
    bool EmptyRange() const { return !std::isfinite(rangeScale); }
};

// "-00" measured in `surface`'s current font. Measured before any other font
// is selected, in a surface's default (system) font, it gives labelWidth and
// labelHeight: the frame measures it in its off-screen surface, the pointer
// mapping in a surface of the control's window.
platform::Size MeasureLabelCell(const platform::Surface& surface);

// The layout of a frame of `frame` pixels with the properties' scales and
// range. `labelCell` is "-00" measured in the system font; ignored when no
// scale strip is visible. Integer quantities are computed exactly and
// saturated at the 32-bit range, so any property value gives a defined layout.
FrameLayout ComputeFrameLayout(const PropertySet& properties, platform::Size frame, platform::Size labelCell);

// (arrayFrequency / 1000) * 500, the division first.
int32_t TopFrequency(int32_t arrayFrequency);
// trunc(log10(n / 2) / log10(2) + 0.5), 0 for n below 4.
int32_t OctaveCount(int32_t n);

}  // namespace spectrel2::render
