#include "platform/message_queue.hpp"

#include <cassert>
#include <utility>

namespace spectrel2::platform {

std::shared_ptr<MessageQueue> MessageQueue::Create() {
    return std::make_shared<MessageQueue>(CreateKey{});
}

MessageQueue::~MessageQueue() { Close(); }

bool MessageQueue::Enqueue(Message message) {
    {
        std::scoped_lock lock(mutex_);
        if (closed_) return false;
        messages_.push_back(std::move(message));
    }
    arrived_.notify_all();
    return true;
}

bool MessageQueue::Post(const WindowMessage& message) {
    return Enqueue(Message{MessageKind::Window, message, {}});
}

bool MessageQueue::PostCall(std::function<void()> call) {
    return Enqueue(Message{MessageKind::Call, {}, std::move(call)});
}

bool MessageQueue::PostQuit(int32_t exitCode) {
    WindowMessage quit{kNoWindow, msg::Quit, static_cast<WParam>(static_cast<uint32_t>(exitCode)), 0};
    return Enqueue(Message{MessageKind::Quit, quit, {}});
}

bool MessageQueue::Get(Message& out) {
    assert(IsOwnerThread());
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (messages_.empty()) {
        out = Message{MessageKind::Quit, WindowMessage{kNoWindow, msg::Quit, 0, 0}, {}};
        return false;
    }
    out = std::move(messages_.front());
    messages_.pop_front();
    return out.kind != MessageKind::Quit;
}

bool MessageQueue::Peek(Message& out, PeekMode mode) {
    assert(IsOwnerThread());
    std::scoped_lock lock(mutex_);
    if (messages_.empty()) return false;
    if (mode == PeekMode::Remove) {
        out = std::move(messages_.front());
        messages_.pop_front();
    } else {
        out = messages_.front();
    }
    return true;
}

bool MessageQueue::Translate(const Message&) { return false; }

MessageValue MessageQueue::Dispatch(const Message& message) {
    assert(IsOwnerThread());
    switch (message.kind) {
    case MessageKind::Call:
        if (message.call) message.call();
        return 0;
    case MessageKind::Window: {
        const auto found = windows_.find(message.window.window);
        return found == windows_.end() ? 0 : found->second->WindowProcedure(message.window);
    }
    case MessageKind::Quit:
        return 0;
    }
    return 0;
}

bool MessageQueue::DispatchWaiting() {
    Message message;
    while (Peek(message, PeekMode::Remove)) {
        if (message.kind == MessageKind::Quit) return false;
        Translate(message);
        Dispatch(message);
    }
    return true;
}

WaitResult MessageQueue::WaitForThreadOrMessage(Thread& thread) {
    assert(IsOwnerThread());
    bool ended = false;  // guarded by mutex_
    const Thread::EndWatch watch = thread.WatchEnd([this, &ended] {
        {
            std::scoped_lock lock(mutex_);
            ended = true;
        }
        arrived_.notify_all();
    });
    if (thread.HasEnded()) return WaitResult::ThreadEnded;
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return ended || !messages_.empty(); });
    return ended ? WaitResult::ThreadEnded : WaitResult::MessageArrived;
}

bool MessageQueue::WaitForMessage(std::chrono::steady_clock::time_point deadline) {
    assert(IsOwnerThread());
    std::unique_lock lock(mutex_);
    return arrived_.wait_until(lock, deadline, [this] { return !messages_.empty(); });
}

void MessageQueue::Close() {
    std::deque<Message> dropped;
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        dropped.swap(messages_);
    }
    arrived_.notify_all();
    // `dropped` goes out of scope here, outside the lock: a dropped call's
    // destructor may post or close again.
}

MessageQueue::Registration MessageQueue::RegisterWindow(MessageWindow& window) {
    assert(IsOwnerThread());
    const WindowHandle handle = nextHandle_++;
    windows_.emplace(handle, &window);
    return Registration(this, handle);
}

void MessageQueue::Unregister(WindowHandle handle) {
    assert(IsOwnerThread());
    windows_.erase(handle);
}

MessageQueue::Registration::Registration(Registration&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)), handle_(std::exchange(other.handle_, kNoWindow)) {}

MessageQueue::Registration& MessageQueue::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        if (queue_) queue_->Unregister(handle_);
        queue_ = std::exchange(other.queue_, nullptr);
        handle_ = std::exchange(other.handle_, kNoWindow);
    }
    return *this;
}

MessageQueue::Registration::~Registration() {
    if (queue_) queue_->Unregister(handle_);
}

}  // namespace spectrel2::platform
