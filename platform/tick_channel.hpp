#pragma once

// The refresh thread's way to the control: a tick channel is made on the
// control's thread from the control, taken over by the refresh thread at its
// start, called there (each tick runs on the control's thread while the
// refresh thread waits) and given back on the refresh thread at its end. The
// channel also carries that thread's own set-up and tear-down, which a
// platform may need (an apartment on Windows); the portable channel has none.

#include <chrono>
#include <cstdint>

namespace spectrel2::platform {

enum class TickOutcome : uint8_t { Pending, Returned, Lost };

class TickChannel {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TickChannel() = default;

    // Refresh thread, before anything else.
    virtual void EnterThread() {}
    // Refresh thread, after the reference has gone back: the last thing the
    // channel does there.
    virtual void LeaveThread() {}
    // Refresh thread. Takes the reference over from the control's thread;
    // false when there is none to take (then nothing is ticked).
    virtual bool TakeOver() = 0;
    // Refresh thread. Runs one tick on the control's thread and waits for it;
    // false when the control's thread takes no more calls.
    virtual bool Tick() = 0;
    // Refresh thread. Gives the reference back; a last release may destroy
    // the control, on its own thread.
    virtual void Release() = 0;

    // The same tick in two steps, so the refresh thread can sleep through a
    // tick and the period after it in one sleep. Refresh thread: SendTick
    // sends one tick on its way; PeekTick tells what became of it without
    // waiting, AwaitTick waits until it has returned or was lost, and
    // TickReturnedAt is when it returned. A channel whose calls only come
    // back once they have run carries the tick out in SendTick, through Tick.
    virtual void SendTick() {
        outcome_ = Tick() ? TickOutcome::Returned : TickOutcome::Lost;
        returnedAt_ = std::chrono::steady_clock::now();
    }
    virtual TickOutcome PeekTick() const { return outcome_; }
    virtual TickOutcome AwaitTick() { return outcome_; }
    virtual TimePoint TickReturnedAt() const { return returnedAt_; }

private:
    TickOutcome outcome_ = TickOutcome::Lost;
    TimePoint returnedAt_;
};

}  // namespace spectrel2::platform
