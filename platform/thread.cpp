/*
 * Runs a body on its own thread and tells registered watchers when it has returned. The thread,
 * its Thread object and every EndWatch share one State, so whichever lasts longest keeps it alive.
 * Its mutex orders registering, ending and cancelling against each other.
 */
#include "platform/thread.hpp"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace spectrel2::platform {

struct Thread::State {
    std::mutex mutex;
    bool ended = false;
    uint64_t nextKey = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> watchers;
};

Thread::EndWatch::~EndWatch() {
    // A moved-from watch has no state, so only the watch moved to cancels.
    if (!state_) return;
    // Watchers are called with the mutex held, so taking it here also waits
    // out a call of this watcher that is under way.
    std::scoped_lock lock(state_->mutex);
    std::erase_if(state_->watchers, [this](const auto& watcher) { return watcher.first == key_; });
}

Thread::Thread(StartKey, Body body) : state_(std::make_shared<State>()) {
    // Captures the state, not this: a detached thread still locks it after its Thread is gone.
    thread_ = std::thread([state = state_, body = std::move(body)] {
        body();
        std::scoped_lock lock(state->mutex);
        state->ended = true;
        // The mutex is not recursive, so a watcher must not call HasEnded or WatchEnd here, nor
        // destroy a watch of this thread.
        for (auto& watcher : state->watchers) watcher.second();
        state->watchers.clear();
    });
    // Kept because get_id() on a joined thread no longer names it.
    id_ = thread_.get_id();
}

Thread::~Thread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool Thread::HasEnded() const {
    std::scoped_lock lock(state_->mutex);
    return state_->ended;
}

void Thread::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

Thread::EndWatch Thread::WatchEnd(std::function<void()> wake) {
    std::scoped_lock lock(state_->mutex);
    const uint64_t key = state_->nextKey++;
    if (!state_->ended) state_->watchers.emplace_back(key, std::move(wake));
    return EndWatch(state_, key);
}

std::unique_ptr<Thread> SystemThreadStarter::Start(Thread::Body body) {
    try {
        return std::make_unique<Thread>(Thread::StartKey{}, std::move(body));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

ThreadStarter& SystemThreads() {
    static SystemThreadStarter starter;
    return starter;
}

}  // namespace spectrel2::platform
