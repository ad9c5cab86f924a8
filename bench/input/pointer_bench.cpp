// A pointer move over the control's window: the mapping alone, and the whole
// message (a window surface, "-00" measured, the mapping, the sinks). No
// layout is kept between messages, so every move pays for the measurement.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "input/pointer_mapping.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2 {
namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

void BM_MapPointer(benchmark::State& state) {
    PropertySet properties;
    properties.VisType = static_cast<int32_t>(state.range(0));
    int32_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(input::MapPointer(properties, {kWidth, kHeight}, {21, 14}, {x, kHeight / 3}));
        x = (x + 7) % kWidth;
    }
}
BENCHMARK(BM_MapPointer)->Arg(vtAnalog)->Arg(vtFFTLinear)->Arg(vtFFTNormal);

// Sinks: how many hosts listen (0: the message is still mapped).
void BM_PointerMoveMessage(benchmark::State& state) {
    Control control;
    control.SetVisType(vtFFTNormal);
    if (!control.ActivateHeadless(kWidth, kHeight, TickSource::Host)) {
        state.SkipWithError("no headless window");
        return;
    }
    int64_t heard = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        control.ConnectMouseEvents([&heard](const MouseEvent& event) { heard += event.xValue; });
    }
    int32_t x = 0;
    for (auto _ : state) {
        control.PostPointerMessage(Control::PointerAction::Move, x, kHeight / 3);
        x = (x + 7) % kWidth;
    }
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_PointerMoveMessage)->Arg(0)->Arg(1)->Arg(8);

}  // namespace
}  // namespace spectrel2
