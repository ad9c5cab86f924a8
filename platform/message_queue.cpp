/*
 * Passes window messages, posted calls and quit requests from posting threads to one owner thread,
 * in the order they were queued. Every post goes through Enqueue, which appends under mutex_ and,
 * after unlocking, raises arrivals_ and wakes the event source if one is set. The owner's blocking
 * waits share WaitUntil, which tests a condition under the lock and sleeps without it. mutex_
 * guards the message list, the closed flag and the source pointer; the window table has no lock
 * and relies on owner-thread access. Once closed, the queue never opens again.
 */
#include "platform/message_queue.hpp"

#include <cassert>
#include <utility>

namespace spectrel2::platform {

// make_shared needs a public constructor; the key, which only this class can make, keeps others
// from calling it.
std::shared_ptr<MessageQueue> MessageQueue::Create() {
    return std::make_shared<MessageQueue>(CreateKey{});
}

MessageQueue::~MessageQueue() { Close(); }

bool MessageQueue::Enqueue(Message message) {
    // The shared copy keeps the source alive for the wake after the lock is released, even if the
    // owner replaces it meanwhile.
    std::shared_ptr<EventSource> source;
    {
        std::scoped_lock lock(mutex_);
        if (closed_) return false;
        messages_.push_back(std::move(message));
        source = source_;
    }
    Wake(source.get());
    return true;
}

void MessageQueue::Wake(EventSource* source) {
    // A system call only while the owner sleeps here.
    arrivals_.Increment();
    if (source) source->Wake();
}

void MessageQueue::WakeWaiter() {
    std::shared_ptr<EventSource> source;
    {
        std::scoped_lock lock(mutex_);
        source = source_;
    }
    Wake(source.get());
}

void MessageQueue::PumpSource() {
    std::shared_ptr<EventSource> source;
    {
        std::scoped_lock lock(mutex_);
        source = source_;
    }
    // Pumped with mutex_ free, because the source posts through Enqueue, which locks the same
    // non-recursive mutex.
    if (source) source->Pump();
}

template <class Ready>
bool MessageQueue::WaitUntil(std::unique_lock<std::mutex>& lock, EventSource::Deadline deadline, Ready ready) {
    constexpr auto kForever = EventSource::Deadline::max();
    for (;;) {
        // Read before the test: whatever arrives after it changes the count,
        // and the sleep below then returns at once.
        const uint32_t seen = arrivals_.Load();
        // Runs with the lock held, so the condition may read guarded state. If the count was 5 at
        // the load and a post makes it 6, WaitWhile(5) does not sleep.
        if (ready()) return true;
        if (!source_) {
            lock.unlock();
            const bool beforeDeadline = arrivals_.WaitWhile(seen, deadline);
            lock.lock();
            // A message may arrive just as the time runs out, so the condition decides once more
            // under the lock.
            if (!beforeDeadline) return ready();
            continue;
        }
        if (deadline != kForever && std::chrono::steady_clock::now() >= deadline) return false;
        // The source's wait covers posts too: Enqueue wakes it. A post between
        // the test above and the wait leaves the source woken, not missed.
        const std::shared_ptr<EventSource> source = source_;
        lock.unlock();
        source->Wait(deadline);
        source->Pump();
        lock.lock();
    }
}

void MessageQueue::SetEventSource(std::shared_ptr<EventSource> source) {
    assert(IsOwnerThread());
    std::scoped_lock lock(mutex_);
    source_ = std::move(source);
}

bool MessageQueue::Post(const WindowMessage& message) {
    return Enqueue(Message{MessageKind::Window, message, {}, nullptr});
}

bool MessageQueue::PostCall(std::function<void()> call) {
    return Enqueue(Message{MessageKind::Call, {}, std::move(call), nullptr});
}

bool MessageQueue::PostCall(ReusableCall& call) {
    if (Enqueue(Message{MessageKind::Call, {}, {}, &call})) return true;
    // The refused message never entered the queue, so Close cannot report the same post a second
    // time.
    call.Dropped();
    return false;
}

bool MessageQueue::PostQuit(int32_t exitCode) {
    // Going through uint32_t avoids sign extension: exit code -1 travels as 0xFFFFFFFF.
    WindowMessage quit{kNoWindow, msg::Quit, static_cast<WParam>(static_cast<uint32_t>(exitCode)), 0};
    return Enqueue(Message{MessageKind::Quit, quit, {}, nullptr});
}

bool MessageQueue::Get(Message& out) {
    assert(IsOwnerThread());
    PumpSource();
    std::unique_lock lock(mutex_);
    WaitUntil(lock, EventSource::Deadline::max(), [this] { return closed_ || !messages_.empty(); });
    // Empty after the wait means closed: Close took the messages and Enqueue accepts no more, so
    // later calls get the same quit.
    if (messages_.empty()) {
        out = Message{MessageKind::Quit, WindowMessage{kNoWindow, msg::Quit, 0, 0}, {}, nullptr};
        return false;
    }
    out = std::move(messages_.front());
    messages_.pop_front();
    return out.kind != MessageKind::Quit;
}

bool MessageQueue::Peek(Message& out, PeekMode mode) {
    assert(IsOwnerThread());
    PumpSource();
    std::scoped_lock lock(mutex_);
    // A closed queue also looks empty here; unlike Get, Peek makes up no quit message.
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
        if (message.reusable) {
            message.reusable->Run();
        } else if (message.call) {
            message.call();
        }
        return 0;
    case MessageKind::Window: {
        // Handles count up and are not handed out again after Unregister, so a late message for a
        // gone window finds nothing. The iterator is not used after the call, so the procedure may
        // register or unregister windows.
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
    // Each turn pumps and looks again, so messages posted by a handler are dispatched in this same
    // call. Those behind a quit message stay queued.
    while (Peek(message, PeekMode::Remove)) {
        if (message.kind == MessageKind::Quit) return false;
        Translate(message);
        Dispatch(message);
    }
    return true;
}

WaitResult MessageQueue::WaitForThreadOrMessage(Thread& thread) {
    assert(IsOwnerThread());
    // Declared before the watch whose callback refers to it. Locals are destroyed in reverse: the
    // lock is released, then the watch goes, then this flag.
    bool ended = false;  // guarded by mutex_
    const Thread::EndWatch watch = thread.WatchEnd([this, &ended] {
        {
            std::scoped_lock lock(mutex_);
            ended = true;
        }
        WakeWaiter();
    });
    // Tested after the watch is set, to catch a thread that ended before it.
    if (thread.HasEnded()) return WaitResult::ThreadEnded;
    PumpSource();
    std::unique_lock lock(mutex_);
    WaitUntil(lock, EventSource::Deadline::max(), [&] { return ended || !messages_.empty(); });
    return ended ? WaitResult::ThreadEnded : WaitResult::MessageArrived;
}

bool MessageQueue::WaitForMessage(std::chrono::steady_clock::time_point deadline) {
    assert(IsOwnerThread());
    PumpSource();
    std::unique_lock lock(mutex_);
    return WaitUntil(lock, deadline, [this] { return !messages_.empty(); });
}

void MessageQueue::Close() {
    std::deque<Message> dropped;
    std::shared_ptr<EventSource> source;
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        dropped.swap(messages_);
        source.swap(source_);
    }
    arrivals_.Increment();
    // Outside the lock: a dropped call, told so or destroyed, may post or
    // close again; `source` goes too.
    for (Message& message : dropped) {
        // The pointer is cleared first, since once told the poster may post the call again or
        // destroy it.
        if (message.reusable) std::exchange(message.reusable, nullptr)->Dropped();
    }
}

MessageQueue::Registration MessageQueue::RegisterWindow(MessageWindow& window) {
    assert(IsOwnerThread());
    const WindowHandle handle = nextHandle_++;
    // Only the address is kept: the window must live until its registration ends, and the queue
    // must outlive the registration.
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
