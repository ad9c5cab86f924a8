#pragma once

// The refresh thread's way to the control: a tick channel is made on the
// control's thread from the control, taken over by the refresh thread at its
// start, called there (each tick runs on the control's thread while the
// refresh thread waits) and given back on the refresh thread at its end. The
// channel also carries that thread's own set-up and tear-down, which a
// platform may need (an apartment on Windows); the portable channel has none.

namespace spectrel2::platform {

class TickChannel {
public:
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
};

}  // namespace spectrel2::platform
