#include "control/refresh_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "counting_starter.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loaded two-core machine may hold a thread back for a long time.
constexpr auto kPatience = 10s;

// Stands in for the control: counts its ticks and checks they run on its thread.
class FakeControl : public platform::RefCounted, public TickTarget {
public:
    explicit FakeControl(std::shared_ptr<platform::MessageQueue> queue, platform::ThreadStarter& threads)
        : queue_(std::move(queue)), refresh(*this, threads) {}

    platform::Status _OnTimer() override {
        ++ticks;
        if (std::this_thread::get_id() != queue_->Owner()) ++ticksOffThread;
        if (!firstTick) firstTick = Clock::now();
        if (onTick) onTick();
        return platform::kFailure;  // a failing tick must not end the loop
    }
    std::shared_ptr<platform::ControlThread> TickThread() const override {
        return withQueue ? platform::ThreadOfQueue(queue_) : nullptr;
    }
    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }

    std::shared_ptr<platform::MessageQueue> queue_;
    RefreshThread refresh;
    int ticks = 0;
    int ticksOffThread = 0;
    bool withQueue = true;
    std::optional<Clock::time_point> firstTick;
    std::function<void()> onTick;
};

using testing::CountingStarter;

class RefreshThreadTest : public ::testing::Test {
protected:
    // Dispatches the control thread's messages until `done` or the patience runs out.
    bool PumpUntil(const std::function<bool()>& done, Clock::duration patience = kPatience) {
        const auto deadline = Clock::now() + patience;
        while (!done()) {
            if (!queue->WaitForMessage(deadline)) return done();
            platform::Message m;
            while (queue->Peek(m, platform::PeekMode::Remove)) queue->Dispatch(m);
        }
        return true;
    }
    void PumpFor(Clock::duration span) {
        PumpUntil([] { return false; }, span);
    }

    std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::Create();
    CountingStarter starter;
    platform::RefPtr<FakeControl> control = platform::MakeRef<FakeControl>(queue, starter);
};

TEST_F(RefreshThreadTest, TicksRunOnTheControlsThreadAboutOnePeriodApart) {
    constexpr uint32_t period = 40;
    const auto started = Clock::now();
    control->refresh.StartRefresh(period);
    EXPECT_TRUE(control->refresh.IsRunning());
    EXPECT_EQ(control->ReferenceCount(), 2u);  // the thread's own reference
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 3; }));
    // The first tick cannot come before one sleep of the period.
    EXPECT_GE(*control->firstTick - started, std::chrono::milliseconds(period));
    EXPECT_LT(*control->firstTick - started, kPatience);
    EXPECT_EQ(control->ticksOffThread, 0);
    control->refresh.StopRefresh();
    EXPECT_FALSE(control->refresh.IsRunning());
    EXPECT_EQ(control->ReferenceCount(), 1u);
}

// Not a fixed-rate clock: a full period lies between a tick's return and the
// next tick, however long each tick takes (here, every other one 15 ms).
TEST_F(RefreshThreadTest, OnePeriodLiesBetweenATicksReturnAndTheNextTick) {
    constexpr auto period = 20ms;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> ticks;  // start, return
    control->onTick = [&] {
        const auto start = Clock::now();
        if (ticks.size() % 2 == 1) std::this_thread::sleep_for(15ms);
        ticks.emplace_back(start, Clock::now());
    };
    control->refresh.StartRefresh(static_cast<uint32_t>(period.count()));
    ASSERT_TRUE(PumpUntil([&] { return ticks.size() >= 8; }));
    control->refresh.StopRefresh();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].first - ticks[i - 1].second, period) << "before tick " << i;
    }
}

TEST_F(RefreshThreadTest, StartingTwiceLeavesOneThreadAndStoresThePeriod) {
    control->refresh.StartRefresh(5);
    const auto id = control->refresh.ThreadId();
    control->refresh.StartRefresh(7);
    EXPECT_EQ(starter.started, 1);
    EXPECT_EQ(control->refresh.ThreadId(), id);
    EXPECT_EQ(control->refresh.Period(), 7u);
    EXPECT_EQ(control->ReferenceCount(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
    control->refresh.StopRefresh();
}

TEST_F(RefreshThreadTest, ALongerPeriodIsTakenAtTheNextSleep) {
    control->refresh.StartRefresh(2);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 3; }));
    control->refresh.StartRefresh(600'000);
    const int before = control->ticks;
    PumpFor(300ms);
    // At most the tick already sent and the one after the sleep under way.
    EXPECT_LE(control->ticks - before, 2);
    const auto stopping = Clock::now();
    control->refresh.StopRefresh();  // wakes the long sleep
    EXPECT_LT(Clock::now() - stopping, kPatience);
}

TEST_F(RefreshThreadTest, AStopWithATickSentCarriesItOutAndThenTheThreadEnds) {
    control->refresh.StartRefresh(1);
    // Let the tick arrive without dispatching it.
    ASSERT_TRUE(queue->WaitForMessage(Clock::now() + kPatience));
    bool stopping = false;
    int ticksDuringStop = 0;
    control->onTick = [&] { ticksDuringStop += stopping ? 1 : 0; };
    stopping = true;
    control->refresh.StopRefresh();
    stopping = false;
    EXPECT_EQ(ticksDuringStop, 1);
    EXPECT_EQ(control->ticks, 1);
    EXPECT_EQ(control->ReferenceCount(), 1u);
    // Nothing comes after the stop has returned.
    PumpFor(150ms);
    EXPECT_EQ(control->ticks, 1);
}

TEST_F(RefreshThreadTest, AStartDuringTheStopsWaitDoesNotRestartUnderIt) {
    control->refresh.StartRefresh(1);
    ASSERT_TRUE(queue->WaitForMessage(Clock::now() + kPatience));
    control->onTick = [&] { control->refresh.StartRefresh(1); };
    control->refresh.StopRefresh();
    control->onTick = nullptr;
    EXPECT_FALSE(control->refresh.IsRunning());
    EXPECT_EQ(starter.started, 1);
    EXPECT_EQ(control->ReferenceCount(), 1u);
    // A later start works as usual.
    control->refresh.StartRefresh(1);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
    control->refresh.StopRefresh();
    EXPECT_EQ(starter.started, 2);
}

TEST_F(RefreshThreadTest, AQuitArrivingDuringTheStopIsKeptForTheMainLoop) {
    control->refresh.StartRefresh(1);
    ASSERT_TRUE(queue->WaitForMessage(Clock::now() + kPatience));
    queue->PostQuit(3);
    control->refresh.StopRefresh();
    platform::Message m;
    while (queue->Get(m)) queue->Dispatch(m);
    EXPECT_EQ(m.kind, platform::MessageKind::Quit);
    EXPECT_EQ(m.window.wParam, 3u);
}

TEST_F(RefreshThreadTest, AFailedSetUpRunsNothingAndTheNextStartTriesAgain) {
    struct Case {
        const char* name;
        int threadFailures;
        bool withQueue;
    };
    for (const Case c : {Case{"no thread", 1, true}, Case{"no queue to call through", 0, false}}) {
        starter.failures = c.threadFailures;
        control->withQueue = c.withQueue;
        control->refresh.StartRefresh(5);
        EXPECT_FALSE(control->refresh.IsRunning()) << c.name;
        EXPECT_EQ(control->ReferenceCount(), 1u) << c.name;
        control->refresh.StopRefresh();  // a stop of nothing returns at once
        PumpFor(30ms);
        EXPECT_EQ(control->ticks, 0) << c.name;

        control->withQueue = true;
        control->refresh.StartRefresh(5);
        EXPECT_TRUE(control->refresh.IsRunning()) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 1; })) << c.name;
        control->refresh.StopRefresh();
        EXPECT_EQ(control->ReferenceCount(), 1u) << c.name;
        control->ticks = 0;
    }
}

TEST_F(RefreshThreadTest, AThreadWhoseControlThreadIsGoneEndsAndTheNextStartBeginsAnew) {
    control->refresh.StartRefresh(1);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 1; }));
    queue->Close();  // the control's thread stops taking calls
    control->queue_ = queue = platform::MessageQueue::Create();
    // The old thread's next tick is refused and it ends; its reference went
    // back without a home to hand it to.
    const auto deadline = Clock::now() + kPatience;
    while (control->ReferenceCount() != 1 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(control->ReferenceCount(), 1u);
    // Once the old thread has ended after giving its reference back, a start
    // begins anew; until then the block still counts it as running.
    const auto restartDeadline = Clock::now() + kPatience;
    control->refresh.StartRefresh(1);
    while (starter.started < 2 && Clock::now() < restartDeadline) {
        std::this_thread::sleep_for(1ms);
        control->refresh.StartRefresh(1);
    }
    EXPECT_EQ(starter.started, 2);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
    control->refresh.StopRefresh();
    EXPECT_EQ(control->ReferenceCount(), 1u);
}

TEST_F(RefreshThreadTest, AThousandStartStopCyclesWithTicksInFlightEndCleanly) {
    for (int cycle = 0; cycle < 1000; ++cycle) {
        control->refresh.StartRefresh(cycle % 3 == 0 ? 0 : 1);
        // Every other cycle stops with a tick already sent.
        if (cycle % 2 == 0) {
            ASSERT_TRUE(queue->WaitForMessage(Clock::now() + kPatience)) << cycle;
        }
        control->refresh.StopRefresh();
        ASSERT_EQ(control->ReferenceCount(), 1u) << cycle;
    }
    EXPECT_EQ(starter.started, 1000);
    EXPECT_GE(control->ticks, 500);
    EXPECT_EQ(control->ticksOffThread, 0);
    platform::Message m;
    EXPECT_FALSE(queue->Peek(m, platform::PeekMode::Keep));
}

}  // namespace
}  // namespace spectrel2
