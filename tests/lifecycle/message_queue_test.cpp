/*
 * Tests the message queue of one owning thread and what is built on it: posted window messages and
 * calls, waits for a message or a thread's end, an outside event source, and references whose
 * calls and last release go back to their home thread. The test thread creates the queue and so
 * owns it; helper threads post to it, and nothing posted runs until the test dispatches it.
 * Closing the queue drops what is pending and refuses what comes later, and several tests check
 * that neither captures nor callers are left behind.
 */
#include "platform/message_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ref_counted.hpp"
#include "platform/thread_call.hpp"

namespace spectrel2::platform {
namespace {

using namespace std::chrono_literals;

struct RecordingWindow : MessageWindow {
    std::vector<WindowMessage> seen;
    MessageValue WindowProcedure(const WindowMessage& message) override {
        seen.push_back(message);
        // The added 1000 makes the result depend on the id and differ from the 0 that Dispatch
        // gives for calls and gone windows, so a test can tell that this procedure's value came
        // back.
        return static_cast<MessageValue>(message.id) + 1000;
    }
};

// A gate a test thread waits at until the test opens it.
class Gate {
public:
    // The flag changes under the mutex, so a waiter that has just found it false is already asleep
    // when the notification comes and cannot miss it.
    void Open() {
        { std::scoped_lock lock(mutex_); open_ = true; }
        cv_.notify_all();
    }
    // Returns at once if the gate is already open. The predicate also sends a spurious wake-up
    // back to sleep.
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(MessageQueue, GetAndPeekTakeMessagesInPostingOrder) {
    auto queue = MessageQueue::Create();
    RecordingWindow window;
    const auto registration = queue->RegisterWindow(window);
    const WindowHandle h = registration.Handle();
    int calls = 0;
    ASSERT_TRUE(queue->Post({h, msg::Move, 1, 2}));
    // Calls share one queue with window messages, so this one must come out between Move and
    // Paint.
    ASSERT_TRUE(queue->PostCall([&calls] { ++calls; }));
    ASSERT_TRUE(queue->Post({h, msg::Paint, 3, 4}));

    Message m;
    ASSERT_TRUE(queue->Peek(m, PeekMode::Keep));
    EXPECT_EQ(m.window.id, msg::Move);
    ASSERT_TRUE(queue->Peek(m, PeekMode::Remove));
    EXPECT_EQ(m.window.id, msg::Move);  // kept the first time, so the same one
    EXPECT_EQ(queue->Dispatch(m), static_cast<MessageValue>(msg::Move) + 1000);

    ASSERT_TRUE(queue->Get(m));
    EXPECT_EQ(m.kind, MessageKind::Call);
    EXPECT_FALSE(queue->Translate(m));
    EXPECT_EQ(queue->Dispatch(m), 0);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(queue->Get(m));
    queue->Dispatch(m);
    EXPECT_FALSE(queue->Peek(m, PeekMode::Keep));
    ASSERT_EQ(window.seen.size(), 2u);
    EXPECT_EQ(window.seen[0], (WindowMessage{h, msg::Move, 1, 2}));
    EXPECT_EQ(window.seen[1], (WindowMessage{h, msg::Paint, 3, 4}));
}

TEST(MessageQueue, MessagesForAGoneWindowAreDroppedAtDispatch) {
    auto queue = MessageQueue::Create();
    RecordingWindow window;
    // Kept outside the inner scope, because the registration ends there while the message is still
    // queued.
    WindowHandle handle = kNoWindow;
    {
        const auto registration = queue->RegisterWindow(window);
        handle = registration.Handle();
        queue->Post({handle, msg::Paint, 0, 0});
    }
    Message m;
    ASSERT_TRUE(queue->Get(m));
    // The message is still delivered by Get and only dropped here. Had the window's procedure run,
    // the result would be the id of Paint plus 1000.
    EXPECT_EQ(queue->Dispatch(m), 0);
    EXPECT_TRUE(window.seen.empty());
}

TEST(MessageQueue, QuitEndsGetAndClosingDropsAndRefuses) {
    auto queue = MessageQueue::Create();
    Message m;
    queue->PostQuit(7);
    // Get returns false for a quit but still fills in the message, with the exit code in wParam.
    EXPECT_FALSE(queue->Get(m));
    EXPECT_EQ(m.window.wParam, 7u);

    auto token = std::make_shared<int>(0);
    queue->PostCall([token] {});
    // One count is the test's own and one is the capture in the pending call.
    EXPECT_EQ(token.use_count(), 2);
    queue->Close();
    EXPECT_EQ(token.use_count(), 1);  // the pending call is gone with its captures
    EXPECT_FALSE(queue->PostCall([token] {}));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(queue->Get(m));  // a closed queue never blocks
}

TEST(MessageQueue, APostedCallRunsOnTheOwningThread) {
    auto queue = MessageQueue::Create();
    std::thread::id ranOn;
    std::thread poster([&] { queue->PostCall([&ranOn] { ranOn = std::this_thread::get_id(); }); });
    Message m;
    // The post may not have arrived yet; Get then sleeps until it does.
    ASSERT_TRUE(queue->Get(m));
    queue->Dispatch(m);
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MessageQueue, TheDispatchingWaitEndsOnAMessageAndOnTheThreadsEnd) {
    auto queue = MessageQueue::Create();
    Gate release;
    auto thread = SystemThreads().Start([&] {
        queue->PostCall([] {});
        release.Wait();
    });
    ASSERT_TRUE(thread);
    // The thread still runs (it waits at the gate), so only its message ends the wait.
    EXPECT_EQ(queue->WaitForThreadOrMessage(*thread), WaitResult::MessageArrived);
    EXPECT_FALSE(thread->HasEnded());
    Message m;
    // The wait reports a message without taking it. Left in the queue, it could end the next wait
    // before the thread has ended.
    ASSERT_TRUE(queue->Peek(m, PeekMode::Remove));
    release.Open();
    EXPECT_EQ(queue->WaitForThreadOrMessage(*thread), WaitResult::ThreadEnded);
    EXPECT_TRUE(thread->HasEnded());
    // Once ended, the thread wins over waiting messages.
    queue->PostCall([] {});
    EXPECT_EQ(queue->WaitForThreadOrMessage(*thread), WaitResult::ThreadEnded);
}

TEST(MessageQueue, WaitForMessageTimesOutWithoutOne) {
    auto queue = MessageQueue::Create();
    // Nothing was posted, so only the deadline can end this wait.
    EXPECT_FALSE(queue->WaitForMessage(std::chrono::steady_clock::now() + 5ms));
    queue->PostCall([] {});
    EXPECT_TRUE(queue->WaitForMessage(std::chrono::steady_clock::now() + 10s));
}

// A window system's connection in miniature: events arrive from another
// thread; the queue's owner only learns of them by waiting on the source.
class FakeSource final : public EventSource {
public:
    explicit FakeSource(MessageQueue& queue, WindowHandle window) : queue_(queue), window_(window) {}
    // Any thread: an event arrives at the source (not at the queue).
    void Arrive(MessageId id) {
        { std::scoped_lock lock(mutex_); arrived_.push_back(id); }
        cv_.notify_all();
    }
    // The events are swapped out first and posted without the lock, since a Post that calls Wake
    // would lock mutex_ a second time on the same thread.
    void Pump() override {
        std::vector<MessageId> arrived;
        { std::scoped_lock lock(mutex_); arrived.swap(arrived_); }
        for (const MessageId id : arrived) queue_.Post({window_, id, 0, 0});
    }
    // Leaves the arrived events in place for the next Pump. A Wake that comes before the sleep is
    // kept in woken_, so the wait then returns at once; clearing the flag afterwards makes each
    // Wake end one wait at most.
    void Wait(Deadline deadline) override {
        std::unique_lock lock(mutex_);
        ++waits;
        cv_.wait_until(lock, deadline, [this] { return woken_ || !arrived_.empty(); });
        woken_ = false;
    }
    void Wake() override {
        { std::scoped_lock lock(mutex_); woken_ = true; }
        cv_.notify_all();
    }
    std::atomic<int> waits{0};

private:
    // A plain reference, so the source keeps no share in the queue and the two cannot keep each
    // other alive. The queue must outlive any Pump.
    MessageQueue& queue_;
    WindowHandle window_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<MessageId> arrived_;
    bool woken_ = false;
};

TEST(MessageQueue, EveryWaitAlsoWaitsOnTheEventSource) {
    auto queue = MessageQueue::Create();
    RecordingWindow window;
    const auto registration = queue->RegisterWindow(window);
    auto source = std::make_shared<FakeSource>(*queue, registration.Handle());
    queue->SetEventSource(source);

    // Already there: a peek finds it without waiting.
    source->Arrive(msg::Paint);
    Message m;
    ASSERT_TRUE(queue->Peek(m, PeekMode::Remove));
    EXPECT_EQ(m.window.id, msg::Paint);
    EXPECT_EQ(source->waits.load(), 0);

    // Arriving while the owner sleeps in the source.
    std::thread events([&] {
        std::this_thread::sleep_for(20ms);
        source->Arrive(msg::MouseMove);
    });
    // The queue is empty and the event reaches only the source, so Get must sleep in the source's
    // Wait and pump once it returns.
    ASSERT_TRUE(queue->Get(m));
    EXPECT_EQ(m.window.id, msg::MouseMove);
    events.join();

    // A post from another thread wakes the source's wait.
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        queue->PostCall([] {});
    });
    ASSERT_TRUE(queue->Get(m));
    EXPECT_EQ(m.kind, MessageKind::Call);
    poster.join();

    // So does the end of a thread being waited for.
    auto thread = SystemThreads().Start([] { std::this_thread::sleep_for(20ms); });
    ASSERT_TRUE(thread);
    // No message is posted here, so the thread's end itself must break off the wait in the source.
    EXPECT_EQ(queue->WaitForThreadOrMessage(*thread), WaitResult::ThreadEnded);

    // And a deadline ends it with nothing there.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue->WaitForMessage(before + 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
    EXPECT_GT(source->waits.load(), 0);

    // Without it, the queue no longer hears the source.
    queue->SetEventSource(nullptr);
    source->Arrive(msg::Paint);
    // The event stays in the source's own list, because nothing pumps it any more.
    EXPECT_FALSE(queue->Peek(m, PeekMode::Keep));
}

class Counted : public RefCounted {
public:
    explicit Counted(std::thread::id* destroyedOn) : destroyedOn_(destroyedOn) {}
    // Records the thread that dropped the last reference. The id it writes to belongs to the test
    // and must outlive the object.
    ~Counted() override { *destroyedOn_ = std::this_thread::get_id(); }
    int Add(int a) { return a + 1; }
    std::thread::id* destroyedOn_;
};

TEST(CrossThreadRef, CallsAndTheLastReleaseHappenOnTheHomeThread) {
    auto queue = MessageQueue::Create();
    std::thread::id destroyedOn;
    auto stream = MarshalStream<RefPtr<Counted>>::Marshal(MakeRef<Counted>(&destroyedOn), ThreadOfQueue(queue));
    ASSERT_TRUE(stream);
    std::optional<int> result;
    std::thread::id calledOn;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        auto ref = CrossThreadRef<RefPtr<Counted>>::Unmarshal(std::move(stream));
        // Runs on the home thread while the caller waits for the result, 41 + 1 = 42. The loop
        // below must therefore keep dispatching, or the caller would never go on.
        result = ref.Invoke([&calledOn](Counted& c) {
            calledOn = std::this_thread::get_id();
            return c.Add(41);
        });
        ref.Release();
        // Set before the empty call is posted, so a loop woken by that call finds it true and
        // ends.
        done = true;
        queue->PostCall([] {});  // wakes the loop below
    });
    Message m;
    while (!done && queue->WaitForMessage(std::chrono::steady_clock::now() + 10s)) {
        ASSERT_TRUE(queue->Peek(m, PeekMode::Remove));
        queue->Dispatch(m);
    }
    caller.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(CrossThreadRef, AClosedHomeRefusesCallsWithoutHanging) {
    auto queue = MessageQueue::Create();
    std::thread::id destroyedOn;
    auto stream = MarshalStream<RefPtr<Counted>>::Marshal(MakeRef<Counted>(&destroyedOn), ThreadOfQueue(queue));
    queue->Close();
    // Starts with a value, so an empty result at the end shows that Invoke returned nothing rather
    // than that it never ran.
    std::optional<int> result = 0;
    std::thread caller([&] {
        auto ref = CrossThreadRef<RefPtr<Counted>>::Unmarshal(std::move(stream));
        result = ref.Invoke([](Counted& c) { return c.Add(1); });
    });
    caller.join();
    EXPECT_FALSE(result.has_value());
    // A default thread id stands for no thread, so any other value shows that the destructor ran.
    // Which thread it ran on is left open, as the home takes no more calls.
    EXPECT_NE(destroyedOn, std::thread::id{});  // released, not leaked
    EXPECT_FALSE((MarshalStream<RefPtr<Counted>>::Marshal(RefPtr<Counted>(), ThreadOfQueue(queue))));
}

// Counts what became of a reusable call.
struct CountingCall final : ReusableCall {
    int runs = 0;
    int drops = 0;
    void Run() override { ++runs; }
    void Dropped() override { ++drops; }
};

TEST(MessageQueue, AReusableCallRunsAtDispatchOrIsToldThatItWasDropped) {
    auto queue = MessageQueue::Create();
    CountingCall call;
    Message m;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(queue->PostCall(call));
        ASSERT_TRUE(queue->Get(m));
        queue->Dispatch(m);
    }
    EXPECT_EQ(call.runs, 2);
    EXPECT_TRUE(queue->PostCall(call));
    queue->Close();
    // A refusal both returns false and calls Dropped, so the poster hears of it in the same way as
    // of a call lost at the close.
    EXPECT_FALSE(queue->PostCall(call));
    EXPECT_EQ(call.runs, 2);
    EXPECT_EQ(call.drops, 2) << "the one pending at the close and the one refused after it";
}

// A control thread that only keeps what is posted to it, as a thread with
// its own kind of queue would: its reusable posts go through function objects.
class KeepingThread final : public ControlThread {
public:
    bool IsCurrent() const override { return true; }
    // Keeps the function object without running it, so the test decides whether it is called or
    // destroyed unrun.
    bool Post(std::function<void()> call) override {
        kept.push_back(std::move(call));
        return true;
    }
    void PumpUntilEnded(Thread& other) override { other.Join(); }
    std::vector<std::function<void()>> kept;
};

TEST(ControlThread, AReusableCallPostedAsAFunctionObjectRunsOrIsToldOfItsDrop) {
    KeepingThread thread;
    CountingCall ran, dropped;
    ASSERT_TRUE(thread.PostReusable(ran));
    ASSERT_TRUE(thread.PostReusable(dropped));
    auto copy = thread.kept[0];  // a copy of the function object runs it once, not twice
    copy();
    thread.kept.clear();
    // The last copy of the first call goes here. Only now does a drop count of 0 prove that a call
    // which has run is not also reported as dropped.
    copy = nullptr;
    EXPECT_EQ(ran.runs, 1);
    EXPECT_EQ(ran.drops, 0);
    EXPECT_EQ(dropped.runs, 0);
    EXPECT_EQ(dropped.drops, 1);
}

}  // namespace
}  // namespace spectrel2::platform
