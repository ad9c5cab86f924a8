#pragma once

// The numbers along the two scale strips: which labels a frame shows, their
// values and positions, and the probe texts that thin them out on small plots.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "render/frame_layout.hpp"

namespace spectrel2::render {

// A label's value (written as a signed decimal integer) and where it stands:
// the column of its centre on the horizontal scale, the row of its top edge on
// the vertical one.
struct ScaleLabel {
    int64_t value = 0;
    int32_t position = 0;
    friend bool operator==(const ScaleLabel&, const ScaleLabel&) = default;
};

// The labels of one strip, in drawing order; fixed capacity, no allocation.
class ScaleLabels {
public:
    // One label per octave at most: 30 octaves cover every 32-bit N.
    static constexpr std::size_t kCapacity = 32;
    void Add(ScaleLabel label);  // ignored once full
    // Only on a named list: a span of a temporary list would dangle in a
    // range-for loop.
    std::span<const ScaleLabel> Items() const& { return {items_.data(), count_}; }
    std::span<const ScaleLabel> Items() const&& = delete;
    bool Empty() const { return count_ == 0; }

private:
    std::array<ScaleLabel, kCapacity> items_{};
    std::size_t count_ = 0;
};

// Which decibel rows the vertical scale shows: the oscilloscope's for
// vtAnalog only, the spectrum's for every other VisType (even those drawn as
// the oscilloscope).
enum class DecibelRows { Spectrum, Oscilloscope };
DecibelRows DecibelRowsOf(int32_t visType);

// The text whose width in the scale font sets the horizontal label step.
std::string HorizontalProbeText(Picture picture, int32_t n);
// The unit text at the horizontal scale's left end: "Hz" or "smpl".
std::string_view HorizontalUnitText(Picture picture);
inline constexpr std::string_view kVerticalUnitText = "dB";

// Horizontal labels of a frame with window size `n` (the sample scale's
// length); `probeWidth` is HorizontalProbeText's width in the scale font.
// None when the plot has no width.
ScaleLabels HorizontalLabels(const FrameLayout& layout, Picture picture, int32_t n, int32_t probeWidth);

// Vertical labels; `textHeight` is the scale font's cell height. None when the
// plot leaves no room for them.
ScaleLabels VerticalLabels(const FrameLayout& layout, DecibelRows rows, int32_t gridYMin, int32_t textHeight);

// 0 for |x| < 1; otherwise the magnitude plus 0.1, truncated, with x's sign:
// -2.70 gives -2, -2.95 gives -3.
int32_t RoundLabel(float x);

}  // namespace spectrel2::render
