#pragma once

// Threads that can be watched for their end. A Thread is started through a
// ThreadStarter (so a test can make starting fail), runs its body once, and is
// joined when the object goes away. A watcher registered with WatchEnd is told
// once when the body has returned: what a message queue needs for a wait that
// ends on either a message or a thread's end.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace spectrel2::platform {

class Thread {
    struct State;

public:
    using Body = std::function<void()>;

    // Only a starter makes threads.
    class StartKey {
        friend class SystemThreadStarter;
        explicit StartKey() = default;
    };
    // Runs `body` on a new thread; throws std::system_error when none starts.
    Thread(StartKey, Body body);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Joins the thread, unless it is the thread itself letting go of its own
    // object, which detaches it instead.
    ~Thread();

    std::thread::id Id() const { return id_; }
    // True once the body has returned; never blocks.
    bool HasEnded() const;
    void Join();

    // Calls `wake` once, from the ending thread, when the body returns; never
    // when the body has already returned (check HasEnded after registering).
    // Destroying the watch cancels it: once its destructor has returned,
    // `wake` is not running and will not run.
    class EndWatch {
    public:
        EndWatch(EndWatch&&) noexcept = default;
        EndWatch& operator=(EndWatch&&) = delete;
        EndWatch(const EndWatch&) = delete;
        EndWatch& operator=(const EndWatch&) = delete;
        ~EndWatch();

    private:
        friend class Thread;
        EndWatch(std::shared_ptr<State> state, uint64_t key) : state_(std::move(state)), key_(key) {}
        std::shared_ptr<State> state_;
        uint64_t key_ = 0;
    };
    [[nodiscard]] EndWatch WatchEnd(std::function<void()> wake);

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id id_;
};

// Starts threads. Returns null when the system cannot start one.
class ThreadStarter {
public:
    [[nodiscard]] virtual std::unique_ptr<Thread> Start(Thread::Body body) = 0;

protected:
    ~ThreadStarter() = default;
};

// The system's threads: default stack size, running at once.
class SystemThreadStarter final : public ThreadStarter {
public:
    [[nodiscard]] std::unique_ptr<Thread> Start(Thread::Body body) override;
};

// A starter everyone can share; it holds no state.
ThreadStarter& SystemThreads();

}  // namespace spectrel2::platform
