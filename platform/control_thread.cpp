#include "platform/control_thread.hpp"

#include <cassert>
#include <optional>

namespace spectrel2::platform {

void QueueThread::PumpUntilEnded(Thread& other) {
    assert(queue_->IsOwnerThread());
    MessageQueue& queue = *queue_;
    std::optional<int32_t> quitCode;
    while (queue.WaitForThreadOrMessage(other) == WaitResult::MessageArrived) {
        Message message;
        bool ended = false;
        while (!ended && queue.Peek(message, PeekMode::Remove)) {
            if (message.kind == MessageKind::Quit) {
                quitCode = static_cast<int32_t>(message.window.wParam);
                continue;
            }
            queue.Translate(message);
            queue.Dispatch(message);
            ended = other.HasEnded();
        }
        if (ended) break;
    }
    other.Join();
    if (quitCode) queue.PostQuit(*quitCode);
}

}  // namespace spectrel2::platform
