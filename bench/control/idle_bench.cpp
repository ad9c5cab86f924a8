// What an active control with nothing to animate costs, next to a bare thread
// that wakes every 30 ms: the CPU time of the whole process (every thread)
// over a stretch of wall time. The reported time of each benchmark is that
// CPU time per second of wall time.
//
// - bare: one thread sleeps 30 ms and wakes, over and over, while the main
//   thread waits for the end;
// - control: an active control's refresh thread ticks every 30 ms and has the
//   control's thread (the main one, dispatching) carry out each tick, which
//   finds nothing to animate.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "spectrel2/control.hpp"

namespace spectrel2 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWakePeriod = std::chrono::milliseconds(30);
constexpr auto kStretch = std::chrono::seconds(2);

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs `stretch` for kStretch and reports its CPU seconds per wall second.
template <typename Stretch>
void MeasureCpu(benchmark::State& state, Stretch stretch) {
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        stretch(start + kStretch);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime((ProcessCpuSeconds() - cpu) / wall);
    }
}

void IdleBareThread(benchmark::State& state) {
    MeasureCpu(state, [](Clock::time_point end) {
        std::atomic<bool> running{true};
        std::thread waker([&running] {
            while (running.load()) std::this_thread::sleep_for(kWakePeriod);
        });
        std::this_thread::sleep_until(end);
        running = false;
        waker.join();
    });
}

void IdleActiveControl(benchmark::State& state) {
    Control control;
    control.SetFormat(44100, 2);
    if (!control.ActivateHeadless(320, 200, TickSource::RefreshThread)) {
        state.SkipWithError("the control did not activate");
        return;
    }
    control.DispatchMessagesUntil(Clock::now() + std::chrono::milliseconds(100));  // the first paint and ticks
    if (control.AnimationPending()) {
        state.SkipWithError("the control has something to animate");
        return;
    }
    MeasureCpu(state, [&control](Clock::time_point end) { control.DispatchMessagesUntil(end); });
    control.Deactivate();
}

BENCHMARK(IdleBareThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleActiveControl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spectrel2
