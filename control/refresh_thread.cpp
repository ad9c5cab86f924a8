#include "control/refresh_thread.hpp"

#include <cassert>
#include <chrono>

namespace spectrel2 {

RefreshThread::RefreshThread(TickTarget& control, platform::ThreadStarter& threads)
    : control_(control), threads_(threads) {}

RefreshThread::~RefreshThread() {
    // The thread holds a reference to the control while it runs, so by now it
    // has ended or is ending; make sure it cannot sleep on before the join.
    running_ = false;
    WakeSleeper();
    thread_.reset();
}

void RefreshThread::StartRefresh(uint32_t periodMs) {
    period_ = periodMs;
    // A start while a stop is still waiting for the old thread leaves the
    // block stopping; the thread is not restarted under the waiting stop.
    if (stopping_) return;
    // A thread that lost the control's thread ends by itself with the flag
    // still set: this start begins anew, also while that thread is still
    // giving its reference back (joining it waits only for that).
    if (running_ && !(thread_ && (givenUp_ || thread_->HasEnded()))) return;

    // The previous thread, if any, has ended or is only giving its reference
    // back: joining it first keeps it and the new one apart.
    thread_.reset();
    running_ = true;
    givenUp_ = false;
    period_ = periodMs;
    marshalStream_.reset();
    home_ = control_.TickThread();
    marshalStream_ = MarshalStream::Marshal(TickRef(&control_), home_);
    // From its start on, the new thread owns the stream.
    thread_ = marshalStream_ ? threads_.Start([this] { RefreshLoop(); }) : nullptr;
    if (!thread_) {
        // Nothing runs: the reference in the stream goes back, and the next
        // activation tries again.
        marshalStream_.reset();
        running_ = false;
        return;
    }
    threadId_ = thread_->Id();
}

void RefreshThread::StopRefresh() {
    if (!running_) return;
    running_ = false;
    WakeSleeper();
    if (!thread_ || !home_) return;
    assert(home_->IsCurrent());

    stopping_ = true;
    home_->PumpUntilEnded(*thread_);
    stopping_ = false;
}


void RefreshThread::RefreshLoop() {
    if (tickInterface_) {
        TickInterface stale = std::move(tickInterface_);
    }
    if (marshalStream_) tickInterface_ = TickInterface::Unmarshal(std::move(marshalStream_));

    while (running_) {
        SleepOnePeriod();
        if (!running_) break;
        // Never a call through an empty reference: without one there is
        // nothing to tick, and the thread ends.
        if (!tickInterface_) break;
        // The status of a tick does not matter; a control thread whose queue
        // has closed takes no more ticks, and the thread ends.
        const auto delivered = tickInterface_.Invoke([](TickTarget& control) { return control._OnTimer(); });
        if (!delivered) break;
        if (!running_) break;
    }

    if (running_) givenUp_ = true;
    // Empty the field before the reference goes: the release may destroy the
    // control, and this block with it, on the control's thread.
    TickInterface last = std::move(tickInterface_);
    last.Release();
}

void RefreshThread::SleepOnePeriod() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(period_.load());
    std::unique_lock lock(sleepMutex_);
    sleepWake_.wait_until(lock, until, [this] { return !running_; });
}

void RefreshThread::WakeSleeper() {
    // Taking the mutex orders the cleared flag before the sleeper's check.
    { std::scoped_lock lock(sleepMutex_); }
    sleepWake_.notify_all();
}

}  // namespace spectrel2
