// ComposeFrame per VisType next to its floor: one fill of an image of the same
// size plus one copy of it to the target, the least any frame costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "analysis/buffer_set.hpp"
#include "render/frame_properties.hpp"
#include "platform/drawing.hpp"
#include "render/bar_cache.hpp"
#include "render/compose_frame.hpp"

namespace spectrel2::render {
namespace {

constexpr int32_t kWindowSize = 1024;

struct Scene {
    PropertySet properties;
    BufferSet buffers;
    std::unique_ptr<platform::Surface> target = platform::CreateMemorySurface();
    std::unique_ptr<BarCache> cache;
    platform::FontHandle scaleFont;

    // Loud: levels falling from -10 to -90 dB across the spectrum, bars half
    // the plot high on average (the worst case). Quiet: a noise floor near
    // -75 dB with a few tones, as music pauses or room noise give.
    enum class Levels { Loud, Quiet };

    Scene(int32_t width, int32_t height, int32_t visType, Levels profile) {
        target->SelectImage(target->CreateCompatibleImage(width, height));
        cache = BuildBarCache(*target);
        properties.VisType = visType;
        properties.BorderStyle = bLowered;
        (void)buffers.Allocate(kWindowSize);
        // A tone with noise: samples over the full scale, levels from -10 to -90 dB.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        auto la = buffers.LeftAnalysis(), ra = buffers.RightAnalysis();
        auto ld = buffers.LeftDisplay(), rd = buffers.RightDisplay();
        for (int32_t i = 0; i < kWindowSize; ++i) {
            const float tone = static_cast<float>(20000.0 * std::sin(i * 0.05));
            la[static_cast<std::size_t>(i)] = tone + 3000.0f * noise(random);
            ra[static_cast<std::size_t>(i)] = -tone + 3000.0f * noise(random);
            const float level = profile == Levels::Loud ? static_cast<float>(-10.0 - 80.0 * i / kWindowSize)
                                                        : (i % 97 == 5 ? -20.0f : -75.0f);
            ld[static_cast<std::size_t>(i)] = level + 8.0f * noise(random);
            rd[static_cast<std::size_t>(i)] = level + 8.0f * noise(random);
        }
    }
};

void ComposeFrameBench(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Scene scene(width, height, static_cast<int32_t>(state.range(2)), static_cast<Scene::Levels>(state.range(3)));
    const FrameSource source{scene.properties, scene.buffers, scene.cache.get()};
    // Kept from frame to frame, as the control keeps its own.
    FrameCanvas canvas;
    for (auto _ : state) {
        ComposeFrame(*scene.target, {0, 0, width, height}, source, scene.scaleFont, canvas);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void FloorBench(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    auto target = platform::CreateMemorySurface();
    target->SelectImage(target->CreateCompatibleImage(width, height));
    auto offScreen = target->CreateCompatibleSurface();
    offScreen->SelectImage(offScreen->CreateCompatibleImage(width, height));
    offScreen->SetBackgroundColour({1, 2, 3});
    for (auto _ : state) {
        offScreen->FillRect({0, 0, width, height});
        target->CopyFrom({0, 0}, {width, height}, *offScreen, {0, 0});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* bench, bool withVisTypes) {
    constexpr int kLoud = static_cast<int>(Scene::Levels::Loud);
    constexpr int kQuiet = static_cast<int>(Scene::Levels::Quiet);
    for (auto [w, h] : {std::pair{800, 400}, std::pair{1920, 1080}}) {
        if (!withVisTypes) {
            bench->Args({w, h});
            continue;
        }
        for (int visType = vtAnalog; visType <= vtFFTKryptonite; ++visType) bench->Args({w, h, visType, kLoud});
        for (int visType = vtFFTFire; visType <= vtFFTKryptonite; ++visType) bench->Args({w, h, visType, kQuiet});
    }
    if (withVisTypes) {
        bench->ArgNames({"width", "height", "VisType", "quiet"});
    } else {
        bench->ArgNames({"width", "height"});
    }
    bench->Unit(benchmark::kMicrosecond);
}

BENCHMARK(FloorBench)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); });
BENCHMARK(ComposeFrameBench)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); });

}  // namespace
}  // namespace spectrel2::render
