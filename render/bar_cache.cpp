#include "render/bar_cache.hpp"

#include <algorithm>
#include <cmath>

#include "render/curves.hpp"
#include "render/number_rules.hpp"
#include "resources/gradient_strips.hpp"

namespace spectrel2::render {
namespace {

using resources::GradientStrip;
using resources::kGradientStripHeight;

constexpr std::array<GradientStrip, 3> kStrips = {GradientStrip::Fire, GradientStrip::Glass,
                                                  GradientStrip::Kryptonite};

std::size_t IndexOf(BarStyle style) { return static_cast<std::size_t>(style); }

// A surface with a new image of the given size selected into it; null when
// either cannot be created.
std::unique_ptr<platform::Surface> SurfaceWithImage(platform::Surface& compatibleWith, int32_t width,
                                                    int32_t height) {
    auto surface = compatibleWith.CreateCompatibleSurface();
    if (!surface) return nullptr;
    auto image = surface->CreateCompatibleImage(width, height);
    if (!image) return nullptr;
    surface->SelectImage(std::move(image));
    return surface;
}

// The strip painted row by row: the drawing interface writes pixels only
// through fills, and this runs once per control.
std::unique_ptr<platform::Surface> LoadStrip(platform::Surface& compatibleWith, GradientStrip strip) {
    auto surface = SurfaceWithImage(compatibleWith, 1, kGradientStripHeight);
    if (!surface) return nullptr;
    const auto pixels = resources::GradientStripPixels(strip);
    for (int32_t row = 0; row < kGradientStripHeight; ++row) {
        surface->SetBackgroundColour(platform::Rgb::FromPixel(pixels[static_cast<std::size_t>(row)]));
        surface->FillRect({0, row, 1, row + 1});
    }
    return surface;
}

constexpr platform::Rect kWholeStrip{0, 0, 1, kGradientStripHeight};

}  // namespace

const platform::Surface* BarCache::Columns(BarStyle style) const { return styles_[IndexOf(style)].columns.get(); }
const platform::Surface* BarCache::Strip(BarStyle style) const { return styles_[IndexOf(style)].strip.get(); }

const platform::Surface* BarCache::TallColumns(BarStyle style, int32_t maxHeight) const {
    const Style& s = styles_[IndexOf(style)];
    if (!s.strip || maxHeight < kBarCacheSize) return nullptr;
    if (s.tall && maxHeight <= s.tallMaxHeight) return s.tall.get();
    const int64_t columns = int64_t{maxHeight} - kBarCacheSize + 1;
    if (columns * (int64_t{maxHeight} + 1) > kMaxTallPixels) return nullptr;
    s.tall = SurfaceWithImage(*s.strip, static_cast<int32_t>(columns), maxHeight + 1);
    s.tallMaxHeight = s.tall ? maxHeight : 0;
    if (!s.tall) return nullptr;
    s.tall->SetStretchMode(platform::StretchMode::ColourOnColour);
    for (int32_t c = 0; c < columns; ++c) {
        s.tall->StretchFrom({c, 0, c + 1, c + kBarCacheSize + 1}, *s.strip, kWholeStrip);
    }
    return s.tall.get();
}

std::unique_ptr<BarCache> BuildBarCache(platform::Surface& compatibleWith) {
    auto cache = std::make_unique<BarCache>();
    for (std::size_t k = 0; k < kStrips.size(); ++k) {
        auto strip = LoadStrip(compatibleWith, kStrips[k]);
        auto columns = SurfaceWithImage(compatibleWith, kBarCacheSize, kBarCacheSize);
        if (!strip || !columns) continue;
        columns->SetStretchMode(platform::StretchMode::ColourOnColour);
        for (int32_t j = 0; j < kBarCacheSize; ++j) {
            columns->StretchFrom({j, 0, j + 1, j + 1}, *strip, kWholeStrip);
        }
        cache->styles_[k].strip = std::move(strip);
        cache->styles_[k].columns = std::move(columns);
    }
    return cache;
}

int32_t BarTop(const FrameLayout& layout, float level) {
    if (layout.EmptyRange()) return std::clamp(layout.yMax, 0, kBarTopLimit);
    const double top = LevelToRow(layout, level);
    if (top < 0) return 0;
    if (top > kBarTopLimit) return kBarTopLimit;
    return TruncateToCoordinate(top);  // NaN gives 0
}

int32_t BarEntry(const FrameLayout& layout, int32_t n, int32_t column) {
    const int64_t bins = SpectrumBins(n);
    return static_cast<int32_t>(int64_t{column} * bins / layout.plotWidth + 1);
}

std::span<const BarRun> MeasureBars(const FrameLayout& layout, BarStyle style, const BufferSet& buffers,
                                    int32_t channels, const BarCache* cache) {
    if (!cache || !cache->Columns(style) || !cache->Strip(style)) return {};
    std::vector<BarRun>& runs = cache->runs_;
    runs.clear();
    if (layout.plotWidth <= 0 || layout.plotHeight <= 0) return {};
    const auto left = buffers.LeftDisplay();
    const auto right = buffers.RightDisplay();
    const int32_t n = buffers.Size();
    if (SpectrumBins(n) <= 0) return {};
    const bool stereo = channels == STEREO;

    // BarEntry column by column without a division per column: the quotient
    // and remainder of x * bins / plotWidth, stepped by those of bins / plotWidth.
    const int64_t bins = SpectrumBins(n);
    const int64_t entryStep = bins / layout.plotWidth;
    const int64_t remainderStep = bins % layout.plotWidth;
    int64_t quotient = 0;
    int64_t remainder = 0;
    // A run ends only where the entry changes.
    runs.reserve(static_cast<std::size_t>(std::min<int64_t>(layout.plotWidth, bins)));
    for (int32_t x = 0; x < layout.plotWidth; ++x) {
        const auto entry = static_cast<std::size_t>(quotient + 1);
        quotient += entryStep;
        remainder += remainderStep;
        if (remainder >= layout.plotWidth) {
            ++quotient;
            remainder -= layout.plotWidth;
        }
        const float level =
            stereo ? static_cast<float>((static_cast<double>(left[entry]) + right[entry]) / 2.0) : left[entry];
        const int32_t height = std::max(0, layout.plotHeight - BarTop(layout, level));
        if (runs.empty() || runs.back().height != height) {
            runs.push_back({x, x + 1, height});
        } else {
            runs.back().right = x + 1;
        }
    }
    return runs;
}

void DrawBars(platform::Surface& surface, const FrameLayout& layout, BarStyle style, std::span<const BarRun> bars,
              const BarCache* cache, std::pair<int32_t, int32_t> columns) {
    if (bars.empty() || !cache) return;
    const platform::Surface* cacheColumns = cache->Columns(style);
    const platform::Surface* strip = cache->Strip(style);
    if (!cacheColumns || !strip) return;
    // Bars reach at most plotHeight rows (top 0).
    const platform::Surface* tall = cache->TallColumns(style, layout.plotHeight);
    surface.SetStretchMode(platform::StretchMode::ColourOnColour);
    // The runs from the first one that reaches into the columns.
    const auto first = std::upper_bound(bars.begin(), bars.end(), columns.first,
                                        [](int32_t x, const BarRun& run) { return x < run.right; });
    for (auto run = first; run != bars.end() && run->left < columns.second; ++run) {
        const int32_t h = run->height;
        if (h <= 0) continue;
        const int32_t left = std::max(run->left, columns.first);
        const int32_t right = std::min(run->right, columns.second);
        const int32_t top = layout.plotHeight - h;
        if (h < kBarCacheSize || tall) {
            // Neighbouring bars of one height show the same cache column: a
            // run of them is that column stretched across the run (one column
            // repeated, rows one to one), one call in place of one copy per column.
            const bool fromColumns = h < kBarCacheSize;
            const platform::Surface& source = fromColumns ? *cacheColumns : *tall;
            const int32_t column = fromColumns ? h : h - kBarCacheSize;
            if (right - left == 1) {
                surface.CopyFrom({left, top}, {1, h}, source, {column, 0});
            } else {
                surface.StretchFrom({left, top, right, layout.plotHeight}, source, {column, 0, column + 1, h});
            }
            continue;
        }
        // What cache column h would hold: the strip on h + 1 rows. Its last
        // row lands on the horizontal scale strip (painted later) or below the image.
        for (int32_t x = left; x < right; ++x) {
            surface.StretchFrom({x, top, x + 1, top + h + 1}, *strip, kWholeStrip);
        }
    }
}

}  // namespace spectrel2::render
