#include "apps/spectrel2/work_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace spectrel2::app {

WorkerPool::WorkerPool(int threads) {
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The system gives no more threads (a memory or process limit):
            // the pool works with those it has, or, with none, inline.
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker between its check and its wait cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::future<void> WorkerPool::Run(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (threads_.empty()) {
        // An exception is stored in the future here too, as on a worker thread.
        packaged();
        return done;
    }
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::Work() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Reached with an empty queue only when stopping, so queued tasks are run before the
            // threads end.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Outside the lock, so tasks run in parallel and may themselves call Run.
        task();
    }
}

OrderedPipeline::OrderedPipeline(WorkerPool& pool, std::size_t depth)
    : pool_(pool), depth_(std::max<std::size_t>(depth, 1)) {
    if (pool_.Threads() == 0) return;
    try {
        finisher_ = std::thread([this] { FinishInOrder(); });
    } catch (const std::system_error&) {
        // Without a finishing thread each piece runs at once, as with a
        // serial pool: the same results, in the same order.
    }
}

OrderedPipeline::~OrderedPipeline() {
    if (!finisher_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    finisher_.join();
}

void OrderedPipeline::Submit(std::function<void()> work, std::function<void()> finish) {
    if (!finisher_.joinable()) {
        RethrowFailure();
        try {
            work();
            if (finish) finish();
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            throw;
        }
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // A failure also ends the wait, so a blocked submitter learns of it without waiting for
        // room.
        changed_.wait(lock, [this] { return inFlight_ < depth_ || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        // The piece is in the queue before its work starts, and its work
        // starts only when it is: whichever of the two fails to allocate, no
        // work runs untracked. The finishing thread cannot take it meanwhile.
        waiting_.push_back({{}, std::move(finish)});
        try {
            // Takes the pool's lock while holding this one; workers run tasks with no pool lock
            // held, so the reverse order does not arise here.
            waiting_.back().done = pool_.Run(std::move(work));
        } catch (...) {
            waiting_.pop_back();
            throw;
        }
        ++inFlight_;
    }
    changed_.notify_all();
}

void OrderedPipeline::Drain() {
    if (finisher_.joinable()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inFlight_ == 0; });
    }
    RethrowFailure();
}

void OrderedPipeline::RethrowFailure() {
    // The failure is not cleared, so every later Submit and Drain throws it again.
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void OrderedPipeline::FinishInOrder() {
    for (;;) {
        Piece piece;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            piece = std::move(waiting_.front());
            waiting_.pop_front();
            // Skipped pieces are still waited for and counted down; otherwise Drain would never
            // see 0.
            skip = closing_ || failure_;
        }
        std::exception_ptr failure;
        try {
            // Blocks until the work has ended and rethrows its exception, in which case the
            // finishing step does not run.
            piece.done.get();
            if (!skip && piece.finish) piece.finish();
        } catch (...) {
            failure = std::current_exception();
        }
        // The finishing step's captures go here, before the count says done.
        piece = {};
        {
            std::lock_guard lock(mutex_);
            if (failure && !failure_) failure_ = failure;
            --inFlight_;
        }
        changed_.notify_all();
    }
}

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine: pinned to 2 of 8 processors, this gives
    // 2.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace spectrel2::app
