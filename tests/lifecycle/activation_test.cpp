// The control's lifecycle in a headless host with a message queue: activation
// builds the bar cache once and keeps one refresh thread running, deactivation
// stops it before the window goes, and the window's own messages.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "control/spectrel2.hpp"
#include "tests/support/recording_host.hpp"
#include "platform/headless/headless_window.hpp"
#include "counting_starter.hpp"
#include "tone.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::Rect;
namespace msg = platform::msg;
namespace verb = platform::verb;

// Generous: a loaded two-core machine may hold a thread back for a long time.
constexpr auto kPatience = 10s;
// Activate and the twin test pass this rectangle. The window tests build on its size of 192 by
// 192: a move to x = 10 has to end at 10 + 192 = 202.
constexpr Rect kPosition{0, 0, 192, 192};  // the initial extent at 96 pixels per inch

using testing::CountingStarter;

// The control with its ticks, its default window procedure and its end made visible.
class WatchedControl final : public Spectrel2 {
public:
    // Keeps a reference to the flag, so the flag has to outlive the control. The destructor writes
    // it, which lets a test see the end of an object it can no longer ask.
    WatchedControl(platform::ThreadStarter& threads, bool& destroyed) : Spectrel2(threads), destroyed_(destroyed) {}
    ~WatchedControl() override { destroyed_ = true; }

    // Notes the state on entry and then runs the real tick, so a tick that finds no window is
    // counted before the base class does its work. Calls made by a test itself count as ticks too.
    Status _OnTimer() override {
        ++ticks;
        if (!firstTick) firstTick = Clock::now();
        if (!GetWindow()) ++ticksWithoutWindow;
        // A control without a queue counts here as well, so the twin's tick below adds to the
        // twin's own counter, which that test leaves unread.
        if (!GetMessageQueue() || !GetMessageQueue()->IsOwnerThread()) ++ticksOffThread;
        return Spectrel2::_OnTimer();
    }
    // Records the id and answers 0 without calling the base class. A result of 0 from Deliver
    // therefore can't tell who handled a message; the recorded list can.
    platform::MessageValue DefaultWindowProcedure(const platform::WindowMessage& message) override {
        defaultProcedure.push_back(message.id);
        return 0;
    }

    int ticks = 0;
    int ticksWithoutWindow = 0;
    int ticksOffThread = 0;
    std::optional<Clock::time_point> firstTick;
    std::vector<platform::MessageId> defaultProcedure;

private:
    bool& destroyed_;
};

std::unique_ptr<platform::Window> MakeWindow(const Rect& position) {
    return std::make_unique<platform::HeadlessWindow>(position);
}

void SendTone(Spectrel2& control) {
    control.SetFormatArray(testing::kToneRate, MONO);
    control.SendArray(testing::ToneBlock(control.Properties().WindowArraySize));
}

// Both casts are unchecked. They hold because the control's window comes from a RecordingSite that
// wraps what MakeWindow built, and the control has to be active, since GetWindow is null after
// deactivation.
const platform::HeadlessWindow& WindowOf(const Spectrel2& control) {
    return static_cast<const platform::HeadlessWindow&>(
        static_cast<const testing::RecordingWindow*>(control.GetWindow())->Inner());
}

// Returns the pixels by value, so a picture taken earlier can be compared with one drawn later.
std::vector<uint32_t> PixelsOf(const Spectrel2& control) { return WindowOf(control).Pixels().RowOrderPixels(); }

class LifecycleTest : public ::testing::Test {
protected:
    // The queue is what lets activation start a refresh thread: the twin in
    // AHostCallOfOnTimerEqualsATick gets none and has no thread.
    LifecycleTest() {
        control->SetClientSite(&site);
        control->SetMessageQueue(queue);
    }
    // Also runs when an ASSERT has left a test early with the control still active, and again
    // after a test's own deactivation. The control is null where a test gave up its reference.
    ~LifecycleTest() override {
        if (!control) return;
        control->InPlaceDeactivate();
        control->SetClientSite(nullptr);
    }

    // The default argument still finds the namespace although the parameter has the same name,
    // because a name before :: is looked up among namespaces and types alone.
    Status Activate(int32_t verb = verb::InPlaceActivate) { return control->InPlaceActivate(verb, &kPosition); }

    // Dispatches the control thread's messages until `done` or the patience runs out.
    bool PumpUntil(const std::function<bool()>& done, Clock::duration patience = kPatience) {
        const auto deadline = Clock::now() + patience;
        // The condition is tested before the first wait, so one that already holds dispatches
        // nothing. After that it is tested between calls of DispatchWaiting, not after each
        // message.
        while (!done()) {
            if (!queue->WaitForMessage(deadline)) return done();
            queue->DispatchWaiting();
        }
        return true;
    }
    // The condition is never true, so the pump ends by its deadline and the false it returns is
    // dropped.
    void PumpFor(Clock::duration span) { PumpUntil([] { return false; }, span); }
    // Lets the refresh thread's next tick arrive, without carrying it out.
    bool TickInFlight() { return queue->WaitForMessage(Clock::now() + kPatience); }

    // Posts a message to the control's window and dispatches until it has
    // been handled; its window procedure's result.
    platform::MessageValue Deliver(platform::MessageId id, platform::LParam lParam = 0) {
        const platform::WindowHandle handle = control->GetWindowHandle();
        EXPECT_NE(handle, platform::kNoWindow);
        EXPECT_TRUE(queue->Post({handle, id, 0, lParam}));
        platform::Message m;
        // Messages queued ahead, such as a refresh tick, are dispatched on the way and their
        // results dropped. Those behind the wanted one stay in the queue.
        while (queue->Peek(m, platform::PeekMode::Remove)) {
            const platform::MessageValue value = queue->Dispatch(m);
            if (m.kind == platform::MessageKind::Window && m.window.id == id) return value;
        }
        ADD_FAILURE() << "message " << id << " was not dispatched";
        // Differs from the 0 that callers expect, so their own comparison fails as well.
        return -1;
    }

    // Reads the newest window's record, so the site must have made at least one window.
    int32_t FramesDrawn() const { return site.Windows().back()->framesDrawn; }

    // Members are destroyed in reverse order, so the control goes first, while the starter and the
    // flag it refers to, and the site, still exist.
    std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::Create();
    CountingStarter starter;
    testing::RecordingSite site{MakeWindow};
    bool destroyed = false;
    // This is one reference. In the tests a count of 1 means that the fixture alone holds the
    // control, and 2 that a refresh thread holds it too.
    platform::RefPtr<WatchedControl> control = platform::MakeRef<WatchedControl>(starter, destroyed);
};

// The second verb meets an active control and must add neither a window nor a thread, hence one of
// each after two calls.
TEST_F(LifecycleTest, TwoActivationVerbsLeaveOneRefreshThreadThatUIDeactivationKeeps) {
    ASSERT_EQ(Activate(verb::Show), platform::kOk);
    ASSERT_EQ(Activate(verb::UIActivate), platform::kOk);
    EXPECT_TRUE(control->IsUIActive());
    EXPECT_EQ(starter.started, 1);
    EXPECT_TRUE(control->RefreshRunning());
    EXPECT_EQ(control->ReferenceCount(), 2u);  // the thread's own reference
    ASSERT_EQ(site.Windows().size(), 1u);
    EXPECT_EQ(site.Windows()[0]->windowClass.doubleClicks, platform::DoubleClicks::Wanted);

    ASSERT_EQ(control->UIDeactivate(), platform::kOk);
    EXPECT_EQ(site.UIDeactivations(), 1);
    // The first tick may have been sent before UIDeactivate, so a second is awaited to show that
    // the thread goes on.
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
    EXPECT_EQ(control->ticksOffThread, 0);
}

TEST_F(LifecycleTest, ReactivationStartsANewThreadAndKeepsTheBarCache) {
    // Taken before the activation, so the time activation itself needs can only lengthen the
    // measured span, and the lower bound below still holds.
    const auto activated = Clock::now();
    ASSERT_EQ(Activate(), platform::kOk);
    const render::BarCache* cache = control->BarCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(control->BarCacheBuilt());
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 1; }));
    // The first tick comes one sleep of the period after the start.
    EXPECT_GE(*control->firstTick - activated, std::chrono::milliseconds(RefreshThread::kTickPeriodMs));

    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_FALSE(control->RefreshRunning());
    EXPECT_EQ(control->GetWindow(), nullptr);
    EXPECT_EQ(control->ReferenceCount(), 1u);
    EXPECT_EQ(control->BarCache(), cache);

    ASSERT_EQ(Activate(), platform::kOk);
    EXPECT_EQ(starter.started, 2);
    EXPECT_EQ(site.Windows().size(), 2u);
    EXPECT_EQ(control->BarCache(), cache);  // a rebuild would have made a new one
    // The count carries over from the first activation, so the new thread shows itself by an
    // increase.
    const int before = control->ticks;
    ASSERT_TRUE(PumpUntil([&] { return control->ticks > before; }));
}

TEST_F(LifecycleTest, DeactivatingANeverActivatedControlOnlyRunsTheFrameworkStep) {
    EXPECT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_EQ(site.Deactivations(), 0);
    EXPECT_EQ(starter.started, 0);
    EXPECT_FALSE(control->BarCacheBuilt());
    EXPECT_EQ(control->ReferenceCount(), 1u);
}

// The tick is waited for but left in the queue, so it is InPlaceDeactivate that has to carry it
// out. Exactly one tick and one more frame show that it ran with its window still there.
TEST_F(LifecycleTest, ATickUnderWayAtDeactivationFinishesAndDrawsBeforeTheWindowGoes) {
    ASSERT_EQ(Activate(), platform::kOk);
    SendTone(*control);
    ASSERT_TRUE(control->AnimationPending());
    ASSERT_TRUE(TickInFlight());
    const int32_t framesBefore = FramesDrawn();

    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_EQ(control->ticks, 1);
    EXPECT_EQ(control->ticksWithoutWindow, 0);
    // Read from the site's record, since the control has given up its window by now.
    EXPECT_EQ(site.Windows().back()->framesDrawn, framesBefore + 1);
    EXPECT_EQ(control->GetWindow(), nullptr);
    EXPECT_EQ(site.Deactivations(), 1);
    EXPECT_FALSE(control->RefreshRunning());
    EXPECT_EQ(control->ReferenceCount(), 1u);
}

TEST_F(LifecycleTest, NoTickComesAfterDeactivationHasReturned) {
    ASSERT_EQ(Activate(), platform::kOk);
    SendTone(*control);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    const int ticks = control->ticks;
    // Several periods of the 30 ms tick, enough for a thread still running to show itself.
    PumpFor(200ms);
    EXPECT_EQ(control->ticks, ticks);
    platform::Message m;
    EXPECT_FALSE(queue->Peek(m, platform::PeekMode::Keep));
}

TEST_F(LifecycleTest, AHostCallOfOnTimerEqualsATick) {
    // A twin without a queue: no refresh thread, only the host's calls.
    testing::RecordingSite twinSite{MakeWindow};
    bool twinDestroyed = false;
    const auto twin = platform::MakeRef<WatchedControl>(starter, twinDestroyed);
    twin->SetClientSite(&twinSite);
    // Both controls get the same property, position and tone in the same order, so that the
    // refresh tick and the host's call start from equal states.
    for (Spectrel2* c : {static_cast<Spectrel2*>(control.Get()), static_cast<Spectrel2*>(twin.Get())}) {
        c->Put<"VisType">(vtFFTFire);
        ASSERT_EQ(c->InPlaceActivate(verb::InPlaceActivate, &kPosition), platform::kOk);
        SendTone(*c);
    }
    EXPECT_FALSE(twin->RefreshRunning());

    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 1; }));
    ASSERT_EQ(twin->_OnTimer(), platform::kOk);
    // A second tick on one side would make the comparisons below meaningless, so the test stops
    // here in that case.
    ASSERT_EQ(control->ticks, 1);
    const auto display = control->Buffers().LeftDisplay(), twinDisplay = twin->Buffers().LeftDisplay();
    EXPECT_TRUE(std::equal(display.begin(), display.end(), twinDisplay.begin(), twinDisplay.end()));
    EXPECT_EQ(control->AnimationPending(), twin->AnimationPending());
    EXPECT_TRUE(PixelsOf(*control) == PixelsOf(*twin));
    EXPECT_EQ(FramesDrawn(), twinSite.Windows().back()->framesDrawn);

    // The fixture's destructor looks after its own control, so the twin has to be deactivated and
    // parted from its local site here.
    twin->InPlaceDeactivate();
    twin->SetClientSite(nullptr);
}

// Each expected rectangle is the new corner plus 192 each way: -10 + 192 = 182. The last row takes
// the limits of a signed 16-bit coordinate, and its right edge, 32767 + 192 = 32959, lies beyond
// them.
TEST_F(LifecycleTest, AWindowMoveGivesThePositionTheExtentsSizeAndTellsTheSite) {
    struct Row {
        platform::Point to;
        Rect position;
    };
    const Row rows[] = {
        {{10, 20}, {10, 20, 202, 212}},
        {{-10, -20}, {-10, -20, 182, 172}},
        {{32767, -32768}, {32767, -32768, 32959, -32576}},
    };
    ASSERT_EQ(Activate(), platform::kOk);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to.x);
        // Drops what activation and earlier rows recorded, so that the list must end up holding
        // the one move.
        control->defaultProcedure.clear();
        EXPECT_EQ(Deliver(msg::Move, platform::LParamFromPoint(row.to)), 0);
        EXPECT_EQ(control->PositionRect(), row.position);
        EXPECT_EQ(control->GetWindow()->Position(), row.position);
        ASSERT_FALSE(site.PositionChanges().empty());
        EXPECT_EQ(site.PositionChanges().back(), row.position);
        EXPECT_EQ(control->defaultProcedure, std::vector<platform::MessageId>{msg::Move});
    }
}

TEST_F(LifecycleTest, PaintDrawsTheFrameAndEraseBackgroundLeavesThePixels) {
    ASSERT_EQ(Activate(), platform::kOk);
    control->Put<"BackColor">(0x000000FF);
    const std::vector<uint32_t> drawn = PixelsOf(*control);
    const int32_t frames = FramesDrawn();

    EXPECT_EQ(Deliver(msg::EraseBackground), 0);
    EXPECT_TRUE(PixelsOf(*control) == drawn);
    EXPECT_EQ(FramesDrawn(), frames);
    EXPECT_TRUE(control->defaultProcedure.empty());

    // Paint draws the same frame again, from the framework's entry.
    control->Put<"BackColor">(0x0000FF00);
    const std::vector<uint32_t> green = PixelsOf(*control);
    EXPECT_EQ(Deliver(msg::Paint), 0);
    // One frame comes from the change of BackColor and one from the paint message.
    EXPECT_EQ(FramesDrawn(), frames + 2);
    EXPECT_TRUE(PixelsOf(*control) == green);
    const Frame captured = control->CaptureFrame(kPosition.Width(), kPosition.Height());
    EXPECT_TRUE(FrameFromPixels(kPosition.Width(), kPosition.Height(), green).rgb == captured.rgb);
}

TEST_F(LifecycleTest, AThousandActivationCyclesWithTicksInFlightEndCleanly) {
    constexpr int kCycles = 1000;
    constexpr int kTickEvery = 25;  // cycles that stop with a tick already sent
    ASSERT_EQ(Activate(), platform::kOk);
    const render::BarCache* cache = control->BarCache();
    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    // Starts at 1 because the activation above was the first cycle: 1 + 999 = 1000.
    for (int cycle = 1; cycle < kCycles; ++cycle) {
        ASSERT_EQ(Activate(), platform::kOk) << cycle;
        if (cycle % kTickEvery == 0) {
            SendTone(*control);
            ASSERT_TRUE(TickInFlight()) << cycle;
        }
        ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk) << cycle;
        ASSERT_EQ(control->ReferenceCount(), 1u) << cycle;
        ASSERT_FALSE(control->RefreshRunning()) << cycle;
    }
    EXPECT_EQ(starter.started, kCycles);
    EXPECT_EQ(site.Activations(), kCycles);
    EXPECT_EQ(site.Deactivations(), kCycles);
    EXPECT_EQ(site.Windows().size(), std::size_t{kCycles});
    // Cycles 25, 50 and so on up to 975 wait for a tick, which makes 39 = 1000 / 25 - 1. Other
    // cycles may happen to catch one too, so this is a lower bound.
    EXPECT_GE(control->ticks, kCycles / kTickEvery - 1);
    EXPECT_EQ(control->ticksWithoutWindow, 0);
    EXPECT_EQ(control->ticksOffThread, 0);
    EXPECT_EQ(control->BarCache(), cache);
    platform::Message m;
    EXPECT_FALSE(queue->Peek(m, platform::PeekMode::Keep));
}

TEST_F(LifecycleTest, AFailedActivationStepBuildsAndStartsNothing) {
    // A site whose factory returns no window, which makes the activation fail before the cache and
    // the thread.
    testing::RecordingSite refusing{[](const Rect&) { return std::unique_ptr<platform::Window>(); }};
    control->SetClientSite(&refusing);
    EXPECT_EQ(Activate(), platform::kFailure);
    EXPECT_FALSE(control->BarCacheBuilt());
    EXPECT_FALSE(control->RefreshRunning());
    EXPECT_EQ(starter.started, 0);
    EXPECT_EQ(control->ReferenceCount(), 1u);
    EXPECT_EQ(control->InPlaceDeactivate(), platform::kOk);
    control->SetClientSite(&site);

    // A thread that cannot start leaves an active, usable control; the next
    // activation verb starts it.
    starter.failures = 1;
    ASSERT_EQ(Activate(), platform::kOk);
    EXPECT_TRUE(control->BarCacheBuilt());
    EXPECT_FALSE(control->RefreshRunning());
    SendTone(*control);
    EXPECT_EQ(control->_OnTimer(), platform::kOk);
    ASSERT_EQ(Activate(verb::Show), platform::kOk);
    EXPECT_TRUE(control->RefreshRunning());
    // The starter doesn't count the start it refused, so 1 stands for the second verb's thread.
    EXPECT_EQ(starter.started, 1);
    ASSERT_TRUE(PumpUntil([&] { return control->ticks >= 2; }));
}

TEST_F(LifecycleTest, AnActiveControlOutlivesTheHostsReferencesUntilDeactivation) {
    ASSERT_EQ(Activate(), platform::kOk);
    // A plain pointer that holds no reference. It stays valid after the next line because the
    // refresh thread's reference keeps the control alive.
    WatchedControl* const held = control.Get();
    control = nullptr;  // the host lets go without deactivating
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(held->ReferenceCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return held->ticks >= 2; }));
    EXPECT_FALSE(destroyed);

    // The site deactivates it; the thread's reference is the last one.
    EXPECT_EQ(held->InPlaceDeactivate(), platform::kOk);
    // The pointer dangles from here on, so the test looks at the fixture's flag and the site's
    // count instead.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(site.Deactivations(), 1);
}

}  // namespace
}  // namespace spectrel2
