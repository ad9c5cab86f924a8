#pragma once

// Parallel work whose results are taken in order. A WorkerPool runs tasks on
// its threads; an OrderedPipeline sends each piece of work to a pool and runs
// the piece's finishing step strictly in submission order on a thread of its
// own, so that the submitting thread only hands pieces over. It holds at most
// `depth` pieces in flight: a fast producer waits instead of piling up
// frames. With a pool of no threads the work and its finishing step run at
// once on the submitting thread: the serial program, with the same result.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace spectrel2::app {

class WorkerPool {
public:
    // As many of `threads` as the system gives.
    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Finishes the tasks already given, then joins the threads.
    ~WorkerPool();

    int Threads() const { return static_cast<int>(threads_.size()); }
    // The task's outcome; an exception it throws comes out of the future.
    std::future<void> Run(std::function<void()> task);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class OrderedPipeline {
public:
    OrderedPipeline(WorkerPool& pool, std::size_t depth);
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;
    // Waits for the work in flight; the finishing steps not begun do not run.
    ~OrderedPipeline();

    // `work` runs on the pool; `finish` later, after the finishing steps of
    // every piece submitted before, on the pipeline's own thread (or at once
    // on this one with a serial pool). The first exception of either comes
    // out of a later Submit or Drain; after it no finishing step runs.
    void Submit(std::function<void()> work, std::function<void()> finish);
    // Waits until every finishing step has run.
    void Drain();

private:
    struct Piece {
        std::future<void> done;
        std::function<void()> finish;
    };
    void FinishInOrder();
    void RethrowFailure();

    WorkerPool& pool_;
    std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> waiting_;  // submitted, finishing step not begun
    std::size_t inFlight_ = 0;   // submitted, finishing step not ended
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread finisher_;  // none with a serial pool
};

// The processors this process may run on (its affinity), at least 1.
int AvailableCores();

}  // namespace spectrel2::app
