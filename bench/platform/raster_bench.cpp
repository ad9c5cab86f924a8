// The software rasteriser's share of a 1920 x 1080 frame, which is composed 33
// times a second: the image, a full fill, a curve of ~2000 segments, 1920
// column copies, labels, the final copy to the window, and the conversion to
// RGB rows a capture ends with.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/drawing.hpp"

namespace spectrel2::platform {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080, kCache = 500;

struct Frame {
    std::unique_ptr<Surface> surface = CreateMemorySurface();
    ImageHandle image = surface->CreateCompatibleImage(kWidth, kHeight);
    Frame() { surface->SelectImage(image); }
};

void NewImage(benchmark::State& state) {
    auto surface = CreateMemorySurface();
    for (auto _ : state) benchmark::DoNotOptimize(surface->CreateCompatibleImage(kWidth, kHeight));
}
BENCHMARK(NewImage)->Unit(benchmark::kMicrosecond);

void FullFill(benchmark::State& state) {
    Frame frame;
    frame.surface->SetBackgroundColour({10, 20, 30});
    for (auto _ : state) frame.surface->FillRect({0, 0, kWidth, kHeight});
}
BENCHMARK(FullFill)->Unit(benchmark::kMicrosecond);

// A spectrum-like curve: one segment per column, steep and shallow mixed,
// some of it leaving the frame.
void Polyline(benchmark::State& state) {
    Frame frame;
    std::vector<Point> points;
    for (int32_t x = 0; x <= 2000; ++x) {
        points.push_back({x, static_cast<int32_t>(540 + 600 * std::sin(x * 0.07) * std::cos(x * 0.003))});
    }
    for (auto _ : state) {
        frame.surface->MoveTo(points.front());
        for (const Point& p : points) frame.surface->LineTo(p);
    }
}
BENCHMARK(Polyline)->Unit(benchmark::kMicrosecond);

// The bar drawing: every column a copy of up to 500 pixels from a cache image.
void ColumnCopies(benchmark::State& state) {
    Frame frame;
    auto cache = frame.surface->CreateCompatibleSurface();
    cache->SelectImage(cache->CreateCompatibleImage(kCache, kCache));
    for (auto _ : state) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t h = (x * 7) % (kCache - 1) + 1;
            frame.surface->CopyFrom({x, kHeight - h}, {1, h}, *cache, {h, 0});
        }
    }
}
BENCHMARK(ColumnCopies)->Unit(benchmark::kMicrosecond);

void Labels(benchmark::State& state) {
    Frame frame;
    frame.surface->SelectFont(frame.surface->CreateFont({"Small Fonts", -9}));
    frame.surface->SetBackgroundMode(BackgroundMode::Transparent);
    frame.surface->SetTextAlign(TextAlign::CentreTop);
    for (auto _ : state) {
        for (int32_t t = 1; t < 11; ++t) frame.surface->DrawText({t * 170, 1060}, "20000");
        for (int32_t t = 1; t < 9; ++t) frame.surface->DrawText({1900, t * 120}, "-80");
    }
}
BENCHMARK(Labels)->Unit(benchmark::kMicrosecond);

void FrameToWindow(benchmark::State& state) {
    Frame frame, window;
    for (auto _ : state) window.surface->CopyFrom({0, 0}, {kWidth, kHeight}, *frame.surface, {0, 0});
}
BENCHMARK(FrameToWindow)->Unit(benchmark::kMicrosecond);

void RgbRows(benchmark::State& state) {
    Frame frame;
    frame.surface->SetBackgroundColour({10, 20, 30});
    frame.surface->FillRect({0, 0, kWidth, kHeight});
    for (auto _ : state) {
        std::vector<uint8_t> rgb;
        frame.image->AppendRgbRows(rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(RgbRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spectrel2::platform
