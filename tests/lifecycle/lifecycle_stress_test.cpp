// Long lives of controls on several threads at once: thousands of activation
// cycles, each with its refresh thread, a block, property changes and now and
// then a tick under way when the control is deactivated. Afterwards the heap
// holds no more than before and no thread is left behind. (Linux: the heap
// as the allocator counts it, threads as /proc lists them.)

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "spectrel2/control.hpp"
#include "tone.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPECTREL2_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SPECTREL2_SANITIZER_HEAP 1
#endif
#endif
#ifdef SPECTREL2_SANITIZER_HEAP
// The sanitizers' own count of the bytes the program holds (their allocator
// interface; declared here because GCC does not install its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kControls = 4;
// The first cycles fill the caches that a process keeps for good (fonts, the
// bar cache, allocator pools); the heap is compared before and after the rest.
constexpr int kWarmUpCycles = 200;
constexpr int kCycles = 1000;
// One cycle in this many waits for the refresh thread's first tick (30 ms
// after activation, give or take the scheduler), so that deactivation often
// meets a tick that has been sent and not yet carried out.
constexpr int kWaitingCycleEvery = 40;
// What the heap may grow by over kControls × kCycles cycles: far less than a
// byte per cycle and control would add up to.
constexpr std::size_t kHeapTolerance = 64 * 1024;

std::size_t LiveHeapBytes() {
#ifdef SPECTREL2_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A thread that has ended may linger in /proc for a moment.
std::size_t ThreadCountSettlingAtMost(std::size_t limit) {
    const auto deadline = Clock::now() + 5s;
    std::size_t count = ThreadCount();
    while (count > limit && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        count = ThreadCount();
    }
    return count;
}

std::size_t ThreadCountSettlingAt(std::size_t expected) {
    const auto deadline = Clock::now() + 5s;
    std::size_t count = ThreadCount();
    while (count != expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        count = ThreadCount();
    }
    return count;
}

struct Cycler {
    Control control;
    std::mt19937 random;
    int ticksSeen = 0;

    explicit Cycler(unsigned seed) : random(seed) {}

    void ChangeAProperty() {
        switch (random() % 6) {
            case 0: control.SetVisType(int32_t(random() % 6)); break;
            case 1: control.SetBorderStyle(int32_t(random() % 4)); break;
            case 2: control.SetBackColor(random() & 0xFFFFFF); break;
            case 3: control.SetWindowArraySize(random() % 2 ? 64 : 256); break;
            case 4: control.SetScaleFont({random() % 2 ? "Small Fonts" : "DejaVu Sans", int64_t(60000 + 10000 * (random() % 4))}); break;
            default: control.SetGridVisible(random() % 2 == 0); break;
        }
    }

    // One activation cycle on the calling thread, which is the control's
    // thread until the next cycle.
    void Cycle(int index) {
        const auto width = int32_t(8 + random() % 40), height = int32_t(8 + random() % 30);
        ASSERT_TRUE(control.ActivateHeadless(width, height, TickSource::RefreshThread));
        ChangeAProperty();
        control.SetFormat(testing::kToneRate, MONO);
        control.Send(testing::ToneBlock(int32_t(64 + random() % 1024)));
        if (index % kWaitingCycleEvery == 0) {
            const Frame before = control.WindowFrame();
            // Until the first tick has been seen, a waiting cycle with an
            // animation to show waits for one: a loaded machine may delay the
            // 30 ms ticks well beyond the usual wait.
            const bool awaitTick = ticksSeen == 0 && control.AnimationPending();
            const auto deadline = Clock::now() + (awaitTick ? 2s : 28ms + std::chrono::milliseconds(random() % 8));
            if (awaitTick) {
                while (control.WindowFrame().rgb == before.rgb && Clock::now() < deadline)
                    control.DispatchMessagesUntil(std::min(deadline, Clock::now() + 5ms));
            } else {
                control.DispatchMessagesUntil(deadline);
            }
            if (control.WindowFrame().rgb != before.rgb) ++ticksSeen;
        } else {
            control.DispatchMessagesUntil(Clock::now());
        }
        if (random() % 4 == 0) control.Tick();
        ChangeAProperty();
        control.Deactivate();
        ASSERT_FALSE(control.IsActive());
    }
};

// Runs `cycles` cycles of every cycler, each on a thread of its own, and
// returns the most threads the process had meanwhile.
std::size_t RunOnThreads(std::vector<std::unique_ptr<Cycler>>& cyclers, int first, int cycles) {
    std::atomic<int> running{int(cyclers.size())};
    std::vector<std::thread> threads;
    for (auto& cycler : cyclers) {
        threads.emplace_back([&cycler, &running, first, cycles] {
            for (int i = first; i < first + cycles && !::testing::Test::HasFatalFailure(); ++i) cycler->Cycle(i);
            --running;
        });
    }
    std::size_t most = 0;
    while (running.load() > 0) {
        most = std::max(most, ThreadCount());
        std::this_thread::sleep_for(2ms);
    }
    for (auto& thread : threads) thread.join();
    return most;
}

TEST(LifecycleStressTest, ThousandsOfCyclesOnSeveralThreadsKeepTheHeapAndThreadsFlat) {
    std::vector<std::unique_ptr<Cycler>> cyclers;
    for (int i = 0; i < kControls; ++i) cyclers.push_back(std::make_unique<Cycler>(1234u + unsigned(i)));

    // A sanitizer's runtime may start a thread of its own with the first
    // other thread: that one counts from the warm-up on.
    const std::size_t threadsAtStart = ThreadCount();
    RunOnThreads(cyclers, 0, kWarmUpCycles);
    // The last refresh threads have signalled their end but may still be
    // leaving; on a loaded machine that can take a while.
    const std::size_t threadsBefore = ThreadCountSettlingAtMost(threadsAtStart + 1);
    ASSERT_LE(threadsBefore, threadsAtStart + 1);
    const std::size_t heapBefore = LiveHeapBytes();

    const std::size_t most = RunOnThreads(cyclers, kWarmUpCycles, kCycles);
    // Each control's thread and its refresh thread, and for a moment the one
    // before, which has ended its work and is joined when the next starts.
    EXPECT_LE(most, threadsBefore + 3 * kControls);
    EXPECT_EQ(ThreadCountSettlingAt(threadsBefore), threadsBefore);
    const std::size_t heapAfter = LiveHeapBytes();
    EXPECT_LE(heapAfter, heapBefore + kHeapTolerance)
        << "the heap grew by " << (heapAfter - heapBefore) << " bytes over " << kControls * kCycles << " cycles";

    int ticksSeen = 0;
    for (const auto& cycler : cyclers) ticksSeen += cycler->ticksSeen;
    // The refresh threads did tick during the waits.
    EXPECT_GT(ticksSeen, 0);
    cyclers.clear();
    EXPECT_EQ(ThreadCountSettlingAt(threadsBefore), threadsBefore);
}

}  // namespace
}  // namespace spectrel2
