#pragma once

// The line pictures: the oscilloscope of the last block's samples and the
// spectrum as a polyline over a linear or an octave frequency axis, with the
// two vertical mappings they share with the bars and the pointer mapping.

#include <cmath>
#include <cstdint>
#include <span>

#include "analysis/buffer_set.hpp"
#include "platform/drawing.hpp"
#include "render/frame_layout.hpp"

namespace spectrel2::render {

// A level of -91 dB falls on the row just below a full-range plot.
inline constexpr float kLevelRange = 91.0f;

// Row of a level in dB: trunc((|level| / 91 * plotHeight - rangeOffset) * rangeScale).
// Only the magnitude counts (+2 dB is drawn as -2 dB). Rows are not limited to
// the plot; they are clamped to +-kCoordinateLimit, and an empty range puts
// every level on the bottom row.
int32_t LevelToY(const FrameLayout& layout, float level);
// The same expression before truncation, unclamped (the bars' top is computed
// from it, once per plot column: inline).
inline double LevelToRow(const FrameLayout& layout, float level) {
    const double magnitude = std::fabs(static_cast<double>(level));
    return (magnitude / kLevelRange * layout.plotHeight - layout.rangeOffset) * layout.rangeScale;
}

// Row of a sample value: trunc((-sample * yMax/2 / 32767 + zero row) * rangeScale),
// clamped like LevelToY.
int32_t SampleToY(const FrameLayout& layout, float sample);

// Receives a polyline's points: Start once, then To for each following point.
class PolylineSink {
public:
    virtual ~PolylineSink() = default;
    virtual void Start(platform::Point at) = 0;
    virtual void To(platform::Point at) = 0;
};

// The polylines of one channel, from the channel's buffer of N entries:
// samples for the oscilloscope, display levels (entries 1..N/2-1) for the spectra.
void TraceOscilloscope(const FrameLayout& layout, std::span<const float> samples, PolylineSink& sink);
void TraceLinearSpectrum(const FrameLayout& layout, std::span<const float> levels, PolylineSink& sink);
void TraceLogSpectrum(const FrameLayout& layout, std::span<const float> levels, PolylineSink& sink);

// Column of bin t of octave v on the log axis with part width s.
int32_t LogSpectrumX(float partWidth, int32_t octave, int32_t bin);

// Draws the picture's curves on `surface`: the left channel in `left`, then,
// only when `channels` is 2, the right channel over it in `right`.
void DrawCurves(platform::Surface& surface, const FrameLayout& layout, Picture picture, const BufferSet& buffers,
                int32_t channels, platform::Rgb left, platform::Rgb right);

}  // namespace spectrel2::render
