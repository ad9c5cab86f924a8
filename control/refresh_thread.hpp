#pragma once

// The control's refresh thread: it sleeps for the period, then has the
// control's own thread run `_OnTimer` and waits for it, again and again until
// it is stopped. It reaches the control through a tick channel that the
// control makes; the portable channel holds a counted reference to the
// control while the thread runs, so the control outlives it. Not a
// fixed-rate clock: one sleep lies between the end of one tick and the start
// of the next, and ticks never overlap.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/control_framework.hpp"
#include "platform/control_thread.hpp"
#include "platform/ref_counted.hpp"
#include "platform/thread.hpp"
#include "platform/tick_channel.hpp"
#include "platform/wake_word.hpp"

namespace spectrel2 {

// What the refresh thread drives: the control's tick method and the counting
// of the control's interface. The control forwards AddRef and Release to its
// reference count.
class TickTarget {
public:
    virtual platform::Status _OnTimer() = 0;
    // The control's thread, where ticks are carried out; null while the
    // control has none that other threads can reach (then no refresh thread
    // starts).
    virtual std::shared_ptr<platform::ControlThread> TickThread() const = 0;
    virtual uint32_t AddRef() const = 0;
    virtual uint32_t Release() const = 0;
    // Control thread. The channel the refresh thread ticks through; null when
    // there is none (then no refresh thread starts). By default the portable
    // one, which posts the ticks to TickThread().
    virtual std::unique_ptr<platform::TickChannel> MakeTickChannel();

protected:
    ~TickTarget() = default;
};

using TickRef = platform::RefPtr<TickTarget>;

class RefreshThread {
public:
    static constexpr uint32_t kTickPeriodMs = 30;

    // `control` owns this block; `threads` starts the thread (a test can make it fail).
    explicit RefreshThread(TickTarget& control, platform::ThreadStarter& threads = platform::SystemThreads());
    RefreshThread(const RefreshThread&) = delete;
    RefreshThread& operator=(const RefreshThread&) = delete;
    ~RefreshThread();

    // Control thread. Stores the period (milliseconds); starts the thread
    // unless it runs already, in which case the running thread takes the new
    // period at its next sleep. When the thread cannot be set up (no queue,
    // no thread), nothing runs and the next call tries again.
    void StartRefresh(uint32_t periodMs);
    // Control thread. Clears the running flag and waits for the thread's end
    // without a time limit, dispatching the control thread's messages
    // meanwhile, so a tick already sent is carried out.
    void StopRefresh();

    bool IsRunning() const { return running_.Load() != 0; }
    uint32_t Period() const { return period_.load(); }
    std::thread::id ThreadId() const { return threadId_; }

private:
    using Clock = std::chrono::steady_clock;
    // What a tick may take beyond the last one's time without costing the
    // refresh thread an extra wake-up: its sleeps are that much longer.
    static constexpr auto kTurnaroundSlack = std::chrono::microseconds(100);

    void RefreshLoop();
    Clock::duration PeriodLength() const { return std::chrono::milliseconds(period_.load()); }
    // Sleeps until `until`; a stop ends the sleep early.
    void SleepUntil(Clock::time_point until);

    TickTarget& control_;
    platform::ThreadStarter& threads_;

    std::atomic<uint32_t> period_{kTickPeriodMs};
    std::unique_ptr<platform::Thread> thread_;  // the thread that runs or ran last
    std::thread::id threadId_;
    std::unique_ptr<platform::TickChannel> channel_;  // handed to the thread at its start
    // The running flag, 1 or 0; the refresh thread sleeps on it, so a stop
    // that clears it also ends the sleep.
    platform::WakeWord running_{0};

    std::shared_ptr<platform::ControlThread> home_;  // where StopRefresh dispatches
    bool stopping_ = false;  // StopRefresh is waiting; control thread only
};

}  // namespace spectrel2
