#include "control/refresh_thread.hpp"

#include "platform/thread_call.hpp"

#include <cassert>
#include <chrono>

namespace spectrel2 {

std::unique_ptr<platform::TickChannel> TickTarget::MakeTickChannel() {
    return platform::QueueTickChannel<TickRef>::Make(TickRef(this), TickThread());
}

RefreshThread::RefreshThread(TickTarget& control, platform::ThreadStarter& threads)
    : control_(control), threads_(threads) {}

RefreshThread::~RefreshThread() {
    // The thread holds a reference to the control while it runs, so by now it
    // has ended or is ending; make sure it cannot sleep on before the join.
    running_.Store(0);
    thread_.reset();
}

void RefreshThread::StartRefresh(uint32_t periodMs) {
    period_ = periodMs;
    // A start while a stop is still waiting for the old thread leaves the
    // block stopping; the thread is not restarted under the waiting stop.
    if (stopping_) return;
    // A thread that lost the control's thread ended by itself with the flag
    // still set: this start begins anew.
    if (IsRunning() && !(thread_ && thread_->HasEnded())) return;

    running_.Store(1);
    period_ = periodMs;
    channel_.reset();
    home_ = control_.TickThread();
    channel_ = home_ ? control_.MakeTickChannel() : nullptr;
    // The previous thread, if any, has ended: joining it is immediate. From
    // its start on, the new thread owns the channel.
    thread_ = channel_ ? threads_.Start([this] { RefreshLoop(); }) : nullptr;
    if (!thread_) {
        // Nothing runs: the reference in the channel goes back, and the next
        // activation tries again.
        channel_.reset();
        running_.Store(0);
        return;
    }
    threadId_ = thread_->Id();
}

void RefreshThread::StopRefresh() {
    if (!IsRunning()) return;
    running_.Store(0);
    if (!thread_ || !home_) return;
    assert(home_->IsCurrent());

    stopping_ = true;
    home_->PumpUntilEnded(*thread_);
    stopping_ = false;
}


void RefreshThread::RefreshLoop() {
    // The channel lives on this thread's stack from here on: its last release
    // may destroy the control, and this block with it, on the control's thread.
    const std::unique_ptr<platform::TickChannel> channel = std::move(channel_);
    if (!channel) return;
    channel->EnterThread();
    // Never a call through an empty reference: without one there is nothing
    // to tick, and the thread ends.
    const bool held = channel->TakeOver();

    // The first tick is due one period after the start; each later one a
    // period after the return of the one before.
    Clock::time_point due = Clock::now() + PeriodLength();
    // How long the last tick took from its sending to its return.
    Clock::duration turnaround{};
    while (held && IsRunning()) {
        SleepUntil(due);
        if (!IsRunning()) break;
        const Clock::time_point sent = Clock::now();
        channel->SendTick();
        // One sleep for the tick and the period after it: when this tick
        // takes no longer than the last (give or take the slack), the thread
        // wakes once the next is due and finds this one returned; else it
        // waits for the return, and then sleeps the rest of the period.
        SleepUntil(sent + turnaround + kTurnaroundSlack + PeriodLength());
        platform::TickOutcome outcome = channel->PeekTick();
        if (outcome == platform::TickOutcome::Pending) outcome = channel->AwaitTick();
        // The status of a tick does not matter; a control thread that takes
        // no more calls takes no more ticks, and the thread ends.
        if (outcome != platform::TickOutcome::Returned) break;
        const Clock::time_point returned = channel->TickReturnedAt();
        turnaround = returned - sent;
        due = returned + PeriodLength();
        if (!IsRunning()) break;
    }

    // Nothing of this block is touched after the release.
    channel->Release();
    channel->LeaveThread();
}

void RefreshThread::SleepUntil(Clock::time_point until) {
    // A stop changes the flag and so ends the sleep early.
    while (IsRunning() && Clock::now() < until && running_.WaitWhile(1, until)) {
    }
}

}  // namespace spectrel2
