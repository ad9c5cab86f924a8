#pragma once

// The control's own thread, as the refresh thread and other threads reach it:
// calls posted to it, and a wait there for another thread's end that keeps
// carrying out what arrives meanwhile. The portable implementation runs on our
// MessageQueue; the Windows one uses the thread's message queue and a wait
// that keeps dispatching. thread_call.hpp hands counted references to other
// threads through it; tick_channel.hpp is how the refresh thread reaches the
// control.

#include <functional>
#include <memory>

#include "platform/message_queue.hpp"
#include "platform/thread.hpp"

namespace spectrel2::platform {

class ControlThread {
public:
    virtual ~ControlThread() = default;

    // Whether the calling thread is the control's thread.
    virtual bool IsCurrent() const = 0;
    // Any thread. Queues `call` to run on the control's thread; false when the
    // thread takes no more calls (the function object is then destroyed on the
    // calling thread).
    virtual bool Post(std::function<void()> call) = 0;
    // Any thread. Queues `call` to run on the control's thread; false when the
    // thread takes no more calls (Dropped has then been called). By default
    // through the function-object post, which allocates.
    virtual bool PostReusable(ReusableCall& call);
    // Control's thread. Waits until `other` has ended, carrying out meanwhile
    // the calls and messages that arrive; a request to quit that arrives
    // meanwhile is kept for whoever runs the thread's main loop.
    virtual void PumpUntilEnded(Thread& other) = 0;
};

// The control's thread of a MessageQueue (its owner thread).
class QueueThread final : public ControlThread {
public:
    explicit QueueThread(std::shared_ptr<MessageQueue> queue) : queue_(std::move(queue)) {}

    bool IsCurrent() const override { return queue_->IsOwnerThread(); }
    bool Post(std::function<void()> call) override { return queue_->PostCall(std::move(call)); }
    bool PostReusable(ReusableCall& call) override { return queue_->PostCall(call); }
    void PumpUntilEnded(Thread& other) override;

private:
    std::shared_ptr<MessageQueue> queue_;
};

// The control's thread of `queue`; null without a queue.
[[nodiscard]] inline std::shared_ptr<ControlThread> ThreadOfQueue(std::shared_ptr<MessageQueue> queue) {
    return queue ? std::make_shared<QueueThread>(std::move(queue)) : nullptr;
}

}  // namespace spectrel2::platform
