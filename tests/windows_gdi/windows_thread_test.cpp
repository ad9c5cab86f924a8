// The control's thread on Windows: calls from other threads arrive through
// this thread's message queue, in order; the wait for another thread's end
// keeps carrying them out and keeps a request to quit; the refresh thread
// ticks the control through it and stops while a tick is in flight.

#include "platform/windows/window/windows_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/headless/headless_site.hpp"
#include "tests/lifecycle/tone.hpp"
#include "tests/windows_gdi/windows_pump.hpp"

namespace spectrel2::testing {
namespace {

using platform::windows::WindowsThread;

TEST(WindowsThread, CallsFromOtherThreadsRunHereInOrder) {
    auto home = WindowsThread::OfCurrentThread();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->IsCurrent());
    const DWORD here = GetCurrentThreadId();
    std::vector<int> order;
    int offThread = 0;
    std::thread poster([&] {
        EXPECT_FALSE(home->IsCurrent());
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(home->Post([&, i] {
                order.push_back(i);
                if (GetCurrentThreadId() != here) ++offThread;
            }));
        }
    });
    poster.join();
    ASSERT_TRUE(PumpMessagesUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(offThread, 0);
}

TEST(WindowsThread, PumpingUntilAThreadEndsCarriesOutItsCallsAndKeepsAQuit) {
    auto home = WindowsThread::OfCurrentThread();
    ASSERT_NE(home, nullptr);
    std::atomic<int> ran{0};
    auto other = platform::SystemThreads().Start([&] {
        for (int i = 0; i < 5; ++i) {
            // Each call waits to be carried out, as a cross-thread call does.
            std::atomic<bool> done{false};
            home->Post([&] {
                ++ran;
                done = true;
            });
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_NE(other, nullptr);
    PostQuitMessage(7);
    home->PumpUntilEnded(*other);
    EXPECT_TRUE(other->HasEnded());
    EXPECT_EQ(ran.load(), 5);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(WindowsThread, CallsLeftWhenItGoesAreDestroyed) {
    auto token = std::make_shared<int>(0);
    {
        auto home = WindowsThread::OfCurrentThread();
        ASSERT_NE(home, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(home->Post([token] { ++*token; }));
        EXPECT_EQ(token.use_count(), 4);
    }
    EXPECT_EQ(token.use_count(), 1);
    // The wake-up messages left behind find no calls.
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(*token, 0);
}

// A thread that ends takes its window and the wake-up messages with it: the
// calls still pending there are dropped then (a caller waiting for one is let
// go) and later ones refused, though its WindowsThread lives on elsewhere.
TEST(WindowsThread, CallsPendingWhenItsThreadEndsAreDropped) {
    auto token = std::make_shared<int>(0);
    std::shared_ptr<WindowsThread> home;
    std::thread ending([&] {
        home = WindowsThread::OfCurrentThread();
        ASSERT_NE(home, nullptr);
        EXPECT_TRUE(home->Post([token] { ++*token; }));
    });
    ending.join();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(home->Post([token] { ++*token; }));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(*token, 0);
}

// A control whose ticks come through this thread's message queue.
class TickingControl : public Spectrel2 {
public:
    platform::Status _OnTimer() override {
        ++ticks;
        if (GetCurrentThreadId() != home) ++ticksOffThread;
        return Spectrel2::_OnTimer();
    }
    DWORD home = GetCurrentThreadId();
    std::atomic<int> ticks{0};
    int ticksOffThread = 0;
};

TEST(WindowsThread, TheRefreshThreadTicksThroughItAndStopsWhileTicking) {
    platform::HeadlessSite site;
    auto control = platform::MakeRef<TickingControl>();
    control->SetClientSite(&site);
    control->SetControlThread(WindowsThread::OfCurrentThread());
    const platform::Rect position{0, 0, 120, 80};
    ASSERT_EQ(control->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    // A second verb leaves the one thread running.
    ASSERT_EQ(control->InPlaceActivate(platform::verb::UIActivate, &position), platform::kOk);
    ASSERT_TRUE(control->RefreshRunning());
    control->SendArray(ToneBlock(2048));
    ASSERT_TRUE(PumpMessagesUntil([&] { return control->ticks >= 3; }));

    // Stopping at once after a tick was sent: the stop carries it out.
    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_FALSE(control->RefreshRunning());
    const int ticksAtStop = control->ticks;
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(control->ticks, ticksAtStop);
    EXPECT_EQ(control->ticksOffThread, 0);

    // Active again: a new thread ticks again.
    ASSERT_EQ(control->InPlaceActivate(platform::verb::Show, &position), platform::kOk);
    ASSERT_TRUE(PumpMessagesUntil([&] { return control->ticks >= ticksAtStop + 2; }));
    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    control->SetClientSite(nullptr);
}

// A call that throws ends in the thread's window: the exception reaches
// neither the system's frames nor the message loop, and the next calls run.
TEST(WindowsThread, ACallThatThrowsEndsThereAndTheNextOnesRun) {
    auto home = WindowsThread::OfCurrentThread();
    ASSERT_NE(home, nullptr);
    int ran = 0;
    EXPECT_TRUE(home->Post([] { throw std::runtime_error("the call fails"); }));
    EXPECT_TRUE(home->Post([&] { ++ran; }));
    EXPECT_TRUE(PumpMessagesUntil([&] { return ran == 1; }));
}

// A host thread that ends without deactivating its control, having released
// it: the refresh thread finds the control's thread gone, ends, and the
// control goes with its last reference.
TEST(WindowsThread, AHostThreadThatEndsWithoutDeactivatingLeavesNothingBehind) {
    static std::atomic<bool> destroyed{false};
    class WatchedControl final : public TickingControl {
    public:
        ~WatchedControl() override { destroyed = true; }
    };
    platform::HeadlessSite site;  // outlives the control, wherever that ends
    std::thread host([&] {
        auto control = platform::MakeRef<WatchedControl>();
        control->SetClientSite(&site);
        control->SetControlThread(WindowsThread::OfCurrentThread());
        const platform::Rect position{0, 0, 64, 48};
        ASSERT_EQ(control->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
        control->SendArray(ToneBlock(2048));
        ASSERT_TRUE(PumpMessagesUntil([&] { return control->ticks >= 2; }));
    });
    host.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!destroyed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace spectrel2::testing
