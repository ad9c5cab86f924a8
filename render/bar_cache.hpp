#pragma once

// The gradient bars: the bar cache, built once per control, whose column j
// holds a style's whole gradient squeezed to j + 1 rows, and the bar drawing
// that copies one column of it per plot column.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "analysis/buffer_set.hpp"
#include "platform/drawing.hpp"
#include "render/frame_layout.hpp"

namespace spectrel2::render {

enum class BarStyle { Fire, Glass, Kryptonite };
inline constexpr int32_t kBarCacheSize = 500;  // columns and rows of each cache image
inline constexpr int32_t kBarTopLimit = kBarCacheSize - 1;

class BarCache;

// The bars of one frame, measured before anything is drawn: neighbouring
// plot columns whose bars have one height form a run (height 0: no bar).
struct BarRun {
    int32_t left = 0;   // first plot column
    int32_t right = 0;  // one past the last
    int32_t height = 0;
};

// Builds the three styles' caches with surfaces and images compatible with
// `compatibleWith`: 1500 nearest-neighbour stretches of the 1 x 185 strips.
// Never null; a style whose surfaces could not be created stays empty.
[[nodiscard]] std::unique_ptr<BarCache> BuildBarCache(platform::Surface& compatibleWith);

class BarCache {
public:
    BarCache() = default;
    BarCache(const BarCache&) = delete;
    BarCache& operator=(const BarCache&) = delete;

    // The style's 500 x 500 cache surface (its image selected, stretch mode
    // ColourOnColour) and its 1 x 185 strip surface; null when the style could
    // not be built (it then draws no bars).
    const platform::Surface* Columns(BarStyle style) const;
    const platform::Surface* Strip(BarStyle style) const;

    // Columns for bars of 500 up to `maxHeight` rows, built on first demand,
    // rebuilt only for a higher plot and kept with the cache: column h - 500
    // holds the strip on h + 1 rows, like the cache would at column h (2.5 MB
    // for a full-HD plot). Null when the style is empty or the extension would
    // exceed kMaxTallPixels, 32 MB (the caller then stretches each bar from
    // the strip).
    const platform::Surface* TallColumns(BarStyle style, int32_t maxHeight) const;
    static constexpr int64_t kMaxTallPixels = int64_t{1} << 23;

private:
    friend std::unique_ptr<BarCache> BuildBarCache(platform::Surface& compatibleWith);
    friend std::span<const BarRun> MeasureBars(const FrameLayout& layout, BarStyle style, const BufferSet& buffers,
                                               int32_t channels, const BarCache* cache);
    struct Style {
        // Each surface keeps its image selected for the cache's whole life.
        std::unique_ptr<platform::Surface> strip;
        std::unique_ptr<platform::Surface> columns;
        // Derived from the strip on demand, so a const cache may extend it.
        mutable std::unique_ptr<platform::Surface> tall;
        mutable int32_t tallMaxHeight = 0;
    };
    std::array<Style, 3> styles_;
    // The last frame's bars: kept, so that frames of a size measure theirs
    // without allocating.
    mutable std::vector<BarRun> runs_;
};

// Row of a bar's top pixel for a level: the LevelToY expression limited to
// 0..499 (the cache's rows), truncated; the plot's bottom row for an empty range.
int32_t BarTop(const FrameLayout& layout, float level);

// The display entry shown in plot column x: x * (N/2 - 1) / plotWidth + 1;
// plotWidth must be positive.
int32_t BarEntry(const FrameLayout& layout, int32_t n, int32_t column);


// One bar per plot column from the display buffers (the mean of both channels
// when `channels` is 2), in runs from column 0 to the plot's right edge.
// Empty when the frame shows no bars: no cache for the style, an empty plot,
// or buffers too short for a bin. The runs are kept in the cache until its
// next measurement; memory is taken only for a plot wider than any before.
std::span<const BarRun> MeasureBars(const FrameLayout& layout, BarStyle style, const BufferSet& buffers,
                                    int32_t channels, const BarCache* cache);

// Draws the measured bars. A bar h rows high shows cache column h without its
// last row. Bars higher than the cache (plots of 500 rows or more) show the
// same proportions from the cache's tall extension (or, beyond its limit,
// stretched from the strip one by one), so a tall plot still shows the whole
// gradient. Only columns `columns.first` to `columns.second` - 1 are drawn:
// bars drawn band by band are the bars drawn at once.
void DrawBars(platform::Surface& surface, const FrameLayout& layout, BarStyle style, std::span<const BarRun> bars,
              const BarCache* cache, std::pair<int32_t, int32_t> columns);

}  // namespace spectrel2::render
