#include "apps/spectrel2/work_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace spectrel2::app {

WorkerPool::WorkerPool(int threads) {
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::future<void> WorkerPool::Run(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (threads_.empty()) {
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
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

OrderedPipeline::OrderedPipeline(WorkerPool& pool, std::size_t depth) : pool_(pool), depth_(std::max<std::size_t>(depth, 1)) {}

OrderedPipeline::~OrderedPipeline() {
    for (Piece& piece : inFlight_) piece.done.wait();
}

void OrderedPipeline::Submit(std::function<void()> work, std::function<void()> finish) {
    while (inFlight_.size() >= depth_) FinishFront();
    inFlight_.push_back({pool_.Run(std::move(work)), std::move(finish)});
    // Finished pieces at the front are taken now, without waiting.
    while (!inFlight_.empty() &&
           inFlight_.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        FinishFront();
    }
}

void OrderedPipeline::Drain() {
    while (!inFlight_.empty()) FinishFront();
}

void OrderedPipeline::FinishFront() {
    Piece piece = std::move(inFlight_.front());
    inFlight_.pop_front();
    piece.done.get();
    if (piece.finish) piece.finish();
}

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace spectrel2::app
