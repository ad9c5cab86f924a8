// CaptureFrame next to a composition of the same frame onto an image the
// caller keeps: what a capture adds is its own image and the RGB rows.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/drawing.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {
namespace {

// A control showing a tone in noise, its levels settled: the same frame every time.
platform::RefPtr<Spectrel2> ShowingATone(int32_t visType) {
    auto control = platform::MakeRef<Spectrel2>();
    control->SetFormatArray(44100, STEREO);
    control->Put<"VisType">(visType);
    std::vector<int16_t> block(2 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(i / 2);
        block[i] = static_cast<int16_t>(20000.0 * std::sin(t * 0.05) + 3000.0 * std::sin(t * 1.7 + (i % 2)));
    }
    control->SendArray(block);
    while (control->AnimationPending()) control->_OnTimer();
    return control;
}

void Capture(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const auto control = ShowingATone(static_cast<int32_t>(state.range(2)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(control->CaptureFrame(width, height));
    }
}

void Compose(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const auto control = ShowingATone(static_cast<int32_t>(state.range(2)));
    (void)control->CaptureFrame(1, 1);  // builds the bar cache, as every capture finds it
    auto surface = platform::CreateMemorySurface();
    surface->SelectImage(surface->CreateCompatibleImage(width, height));
    for (auto _ : state) {
        control->OnDraw(*surface, {0, 0, width, height});
        benchmark::ClobberMemory();
    }
}

void Frames(benchmark::internal::Benchmark* bench) {
    for (auto [w, h] : {std::pair{800, 400}, std::pair{1920, 1080}}) {
        for (int32_t visType : {vtAnalog, vtFFTFire}) bench->Args({w, h, visType});
    }
    bench->ArgNames({"width", "height", "VisType"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Capture)->Apply(Frames);
BENCHMARK(Compose)->Apply(Frames);

}  // namespace
}  // namespace spectrel2
