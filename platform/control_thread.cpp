/*
 * Supplies the general way to post a reusable call, by wrapping it in a function object, and the
 * queue thread's wait for another thread, which keeps dispatching messages so that calls posted
 * here meanwhile still run.
 */
#include "platform/control_thread.hpp"

#include <cassert>
#include <memory>
#include <optional>

namespace spectrel2::platform {

// The call must stay alive until Run or Dropped. When Post refuses, the last guard reference goes
// before this returns, so Dropped has run by the time the caller sees false.
bool ControlThread::PostReusable(ReusableCall& call) {
    // Whichever copy of the function object goes last tells the call that it
    // was dropped, unless it ran.
    struct Guard {
        explicit Guard(ReusableCall& dropped) : call(dropped) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (!ran) call.Dropped();
        }
        ReusableCall& call;
        bool ran = false;
    };
    auto guard = std::make_shared<Guard>(call);
    return Post([guard] {
        // Set before Run, so the guard does not touch the call again even if Run ends its life or
        // throws.
        guard->ran = true;
        guard->call.Run();
    });
}

void QueueThread::PumpUntilEnded(Thread& other) {
    assert(queue_->IsOwnerThread());
    MessageQueue& queue = *queue_;
    std::optional<int32_t> quitCode;
    while (queue.WaitForThreadOrMessage(other) == WaitResult::MessageArrived) {
        Message message;
        bool ended = false;
        while (!ended && queue.Peek(message, PeekMode::Remove)) {
            if (message.kind == MessageKind::Quit) {
                // Held back rather than reposted at once, which would let this loop fetch it again
                // and again. Of several quits the last code wins.
                quitCode = static_cast<int32_t>(message.window.wParam);
                continue;
            }
            queue.Translate(message);
            queue.Dispatch(message);
            // Checked after each dispatch, so a steady stream of messages cannot prolong the wait
            // once the thread has ended.
            ended = other.HasEnded();
        }
        if (ended) break;
    }
    other.Join();
    if (quitCode) queue.PostQuit(*quitCode);
}

}  // namespace spectrel2::platform
