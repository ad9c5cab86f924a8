// What an animating control costs per frame in a real window: one block in,
// one tick (levels stepped, the frame composed and put on the window), and a
// round trip so the server's share counts too. Next to it the same frame in a
// headless window, which composes without putting. The benchmark starts a
// private Xvfb with and without shared memory; without Xvfb it reports why.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/backends.hpp"
#include "platform/mul_div.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_site.hpp"
#include "test_servers.hpp"
#include "x_test_support.hpp"

namespace spectrel2 {
namespace {

enum class Put { Headless, SharedMemory, CoreRequests };

// Blocks of a drifting tone in noise: every tick has something to animate.
class Signal {
public:
    std::span<const int16_t> Next(int32_t frames) {
        block_.resize(std::size_t(frames));
        for (int16_t& s : block_) {
            phase_ += 0.07 + 0.00001 * double(step_++ % 4096);
            s = int16_t(12000 * std::sin(phase_) + noise_(random_));
        }
        return block_;
    }

private:
    std::mt19937 random_{3};
    std::uniform_int_distribution<int> noise_{-2000, 2000};
    std::vector<int16_t> block_;
    double phase_ = 0;
    int64_t step_ = 0;
};

void AnimatedFrame(benchmark::State& state, Put put) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    std::unique_ptr<testing::XServer> server;
    std::unique_ptr<testing::TestConnection> test;
    std::shared_ptr<platform::x11::Display> display;
    std::unique_ptr<platform::InPlaceSite> site;
    if (put == Put::Headless) {
        site = platform::CreateSite({});
    } else {
        server = std::make_unique<testing::XServer>(width, height, put == Put::SharedMemory);
        if (!server->Running()) return state.SkipWithError(server->Problem().c_str());
        test = std::make_unique<testing::TestConnection>(server->Display());
        display = platform::x11::Display::Open(server->Display());
        if (!test->Ok() || !display) return state.SkipWithError("no connection to Xvfb");
        site = std::make_unique<platform::x11::X11Site>(display, test->CreateTopLevel(width, height));
    }
    auto control = platform::MakeRef<Spectrel2>();
    control->SetClientSite(site.get());
    control->Put<"VisType">(int32_t(state.range(2)));
    control->SetExtent({platform::MulDiv(width, platform::kHimetricPerInch, platform::kScreenPixelsPerInch),
                        platform::MulDiv(height, platform::kHimetricPerInch, platform::kScreenPixelsPerInch)});
    const platform::Rect position{0, 0, width, height};
    if (control->InPlaceActivate(platform::verb::InPlaceActivate, &position) != platform::kOk) {
        control->SetClientSite(nullptr);
        return state.SkipWithError("no window");
    }
    Signal signal;
    for (auto _ : state) {
        control->SendArray(signal.Next(1024));  // the default transform size
        control->_OnTimer();
        if (display) display->Synchronise();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    control->InPlaceDeactivate();
    control->SetClientSite(nullptr);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int32_t type : {vtFFTFire, vtFFTNormal}) {
        b->Args({480, 240, type});
        b->Args({1024, 512, type});
    }
    b->ArgNames({"width", "height", "type"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(AnimatedFrame, headless, Put::Headless)->Apply(Sizes);
BENCHMARK_CAPTURE(AnimatedFrame, x11_shared_memory, Put::SharedMemory)->Apply(Sizes);
BENCHMARK_CAPTURE(AnimatedFrame, x11_core_requests, Put::CoreRequests)->Apply(Sizes);

}  // namespace
}  // namespace spectrel2
