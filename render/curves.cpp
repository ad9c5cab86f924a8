#include "render/curves.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/number_rules.hpp"
#include "render/surface_selections.hpp"
#include "spectrel2/limits.hpp"

namespace spectrel2::render {
namespace {

// The points go to the surface a batch of lines at a time; Finish draws
// what is left.
class SurfacePolyline final : public PolylineSink {
public:
    explicit SurfacePolyline(platform::Surface& surface) : surface_(surface) {}
    void Start(platform::Point at) override {
        Finish();
        surface_.MoveTo(at);
    }
    void To(platform::Point at) override {
        points_[count_++] = at;
        if (count_ == points_.size()) Finish();
    }
    void Finish() {
        surface_.PolylineTo({points_.data(), count_});
        count_ = 0;
    }

private:
    platform::Surface& surface_;
    std::array<platform::Point, 256> points_;
    std::size_t count_ = 0;
};

// t * plotWidth / count + 1: the column of point t when `count` points share the plot.
int32_t SpreadColumn(int64_t t, int64_t plotWidth, int64_t count) {
    return ClampToCoordinate(t * plotWidth / count + 1);
}

// SpreadColumn for t = 0, 1, 2, ... without a division per point: the
// quotient and remainder of t * plotWidth / count, stepped by those of
// plotWidth / count (a plot without width divides each time).
class SpreadColumns {
public:
    SpreadColumns(int64_t plotWidth, int64_t count)
        : plotWidth_(plotWidth), count_(count), quotientStep_(plotWidth / count), remainderStep_(plotWidth % count) {}
    int32_t Next() {
        if (plotWidth_ < 0) return SpreadColumn(t_++, plotWidth_, count_);
        const int32_t column = ClampToCoordinate(quotient_ + 1);
        quotient_ += quotientStep_;
        remainder_ += remainderStep_;
        if (remainder_ >= count_) {
            ++quotient_;
            remainder_ -= count_;
        }
        return column;
    }

private:
    int64_t plotWidth_, count_, quotientStep_, remainderStep_;
    int64_t quotient_ = 0, remainder_ = 0, t_ = 0;
};

int32_t PastRightEdge(const FrameLayout& layout) { return ClampToCoordinate(int64_t{layout.plotWidth} + 1); }

// With an empty range the scale is infinite, so the computed row would be infinite, or NaN for a
// zero product, which truncates to the top row. The bottom row is chosen before that value is
// used.
int32_t Row(const FrameLayout& layout, double unclamped) {
    return layout.EmptyRange() ? layout.yMax : TruncateToCoordinate(unclamped);
}

double SampleRow(const FrameLayout& layout, float sample) {
    const double row = -static_cast<double>(sample) * layout.sampleHalfRows / kFullScale + layout.sampleZeroRow;
    return row * layout.rangeScale;
}

// SampleToY of each sample, in one loop the compiler can keep in vector registers.
void SampleRows(const FrameLayout& layout, std::span<const float> samples, int32_t* rows) {
    if (layout.EmptyRange()) {
        std::fill_n(rows, samples.size(), layout.yMax);
        return;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) rows[i] = TruncateToCoordinate(SampleRow(layout, samples[i]));
}

}  // namespace

int32_t LevelToY(const FrameLayout& layout, float level) { return Row(layout, LevelToRow(layout, level)); }

int32_t SampleToY(const FrameLayout& layout, float sample) { return Row(layout, SampleRow(layout, sample)); }

// Within octave v, bin / 2^v runs from 1 to just under 2, so the octave fills part v + 1. With
// parts 50 wide, bin 6 of octave 2 stands at 6 * 50 / 4 + 2 * 50 = 175.
int32_t LogSpectrumX(float partWidth, int32_t octave, int32_t bin) {
    const double s = partWidth;
    return TruncateToCoordinate(bin * s / std::ldexp(1.0, octave) + octave * s);
}

void TraceOscilloscope(const FrameLayout& layout, std::span<const float> samples, PolylineSink& sink) {
    const int64_t n = static_cast<int64_t>(samples.size());
    if (n == 0) return;
    sink.Start({0, SampleToY(layout, samples[0])});
    // The rows a chunk at a time, then the points.
    constexpr std::size_t kChunk = 256;
    int32_t rows[kChunk];
    SpreadColumns columns(layout.plotWidth, n);
    for (std::size_t start = 0; start < samples.size(); start += kChunk) {
        const std::span<const float> chunk = samples.subspan(start, std::min(kChunk, samples.size() - start));
        SampleRows(layout, chunk, rows);
        for (std::size_t i = 0; i < chunk.size(); ++i) sink.To({columns.Next(), rows[i]});
    }
    sink.To({PastRightEdge(layout), SampleToY(layout, samples.back())});
}

void TraceLinearSpectrum(const FrameLayout& layout, std::span<const float> levels, PolylineSink& sink) {
    // Point t shows entry t + 1: entry 0 and entries from N/2 on hold no level.
    const int64_t bins = SpectrumBins(static_cast<int64_t>(levels.size()));
    if (bins <= 0) return;
    sink.Start({0, LevelToY(layout, levels[1])});
    for (int64_t t = 0; t < bins; ++t) {
        sink.To({SpreadColumn(t, layout.plotWidth, bins), LevelToY(layout, levels[static_cast<std::size_t>(t + 1)])});
    }
    sink.To({PastRightEdge(layout), LevelToY(layout, levels[static_cast<std::size_t>(bins)])});
}

void TraceLogSpectrum(const FrameLayout& layout, std::span<const float> levels, PolylineSink& sink) {
    const int64_t lastEntry = SpectrumBins(static_cast<int64_t>(levels.size()));
    if (lastEntry < 1) return;
    // The first of octaveCount + 1 equal parts holds only the starting point;
    // part v + 1 spreads octave v, bins 2^v .. 2^(v+1) - 1, linearly.
    const int32_t octaves = layout.octaveCount;
    const float partWidth =
        static_cast<float>(static_cast<double>(int64_t{layout.plotWidth} + 2) / static_cast<double>(octaves + 1));
    sink.Start({0, LevelToY(layout, levels[1])});
    for (int32_t v = 0; v < octaves; ++v) {
        const double octaveEnd = std::ldexp(1.0, v + 1);
        for (int64_t t = int64_t{1} << v; octaveEnd > static_cast<double>(t); ++t) {
            // Bin t shows entry t + 1; the octaves' last bin would show entry
            // N/2, which holds no level.
            if (t + 1 > lastEntry) return;
            sink.To({LogSpectrumX(partWidth, v, static_cast<int32_t>(t)),
                     LevelToY(layout, levels[static_cast<std::size_t>(t + 1)])});
        }
    }
}

void DrawCurves(platform::Surface& surface, const FrameLayout& layout, Picture picture, const BufferSet& buffers,
                int32_t channels, platform::Rgb left, platform::Rgb right) {
    using Trace = void (*)(const FrameLayout&, std::span<const float>, PolylineSink&);
    Trace trace = TraceOscilloscope;
    std::span<const float> leftBuffer = buffers.LeftAnalysis();
    std::span<const float> rightBuffer = buffers.RightAnalysis();
    if (picture == Picture::LinearSpectrum || picture == Picture::LogSpectrum) {
        trace = picture == Picture::LinearSpectrum ? TraceLinearSpectrum : TraceLogSpectrum;
        leftBuffer = buffers.LeftDisplay();
        rightBuffer = buffers.RightDisplay();
    }

    SurfacePolyline polyline(surface);
    PenSelection pen(surface, {left});
    trace(layout, leftBuffer, polyline);
    polyline.Finish();
    if (channels == STEREO) {
        pen.Change({right});
        trace(layout, rightBuffer, polyline);
        polyline.Finish();
    }
}

}  // namespace spectrel2::render
