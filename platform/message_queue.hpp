#pragma once

// The control thread's message queue: window messages for the windows that
// live on that thread, and calls that other threads post to run on it. Any
// thread may post; only the owning thread (the one that created the queue)
// gets, peeks, dispatches and waits. A queue is shared (std::shared_ptr) so a
// thread holding a cross-thread reference can keep posting after the owner has
// closed it: closing drops what is pending and refuses new posts.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/message_map.hpp"
#include "platform/thread.hpp"
#include "platform/wake_word.hpp"

namespace spectrel2::platform {

// Where the queue hands a window's messages: the window procedure, which
// normally walks the window's message map.
class MessageWindow {
public:
    virtual MessageValue WindowProcedure(const WindowMessage& message) = 0;

protected:
    ~MessageWindow() = default;
};

// A call that one thread posts to the owner thread again and again (a
// tick): it lives with the poster, so posting it allocates nothing. The
// owner thread runs it, or tells it that it was dropped unrun (the queue
// has been closed). The poster posts it again only after one of the two.
class ReusableCall {
public:
    // Owner thread.
    virtual void Run() = 0;
    // Any thread: the call will not run; also when a post is refused.
    virtual void Dropped() = 0;

protected:
    ~ReusableCall() = default;
};

enum class MessageKind : uint8_t { Window, Call, Quit };

struct Message {
    MessageKind kind = MessageKind::Window;
    WindowMessage window;             // Window; for Quit, wParam is the exit code
    std::function<void()> call;       // Call, unless it is a reusable one
    ReusableCall* reusable = nullptr;  // Call: one that lives with its poster
};

enum class PeekMode : uint8_t { Keep, Remove };

// Events from outside the queue that its owner thread waits for together with
// posted messages, such as a window system's connection. Without one the queue
// waits on posted messages alone.
class EventSource {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    virtual ~EventSource() = default;
    // Owner thread, never blocks: turns what has arrived into posted messages.
    virtual void Pump() = 0;
    // Owner thread: blocks until something may have arrived, Wake was called
    // since the last wait, or `deadline` has passed. Spurious returns are fine.
    virtual void Wait(Deadline deadline) = 0;
    // Any thread: makes the current or the next Wait return.
    virtual void Wake() = 0;
    // Readable while events or wakes wait, for a host's own main loop to
    // watch; -1 when the source has none.
    virtual int Descriptor() const { return -1; }
};
enum class WaitResult : uint8_t { ThreadEnded, MessageArrived };

class MessageQueue {
public:
    // The calling thread becomes the owner.
    [[nodiscard]] static std::shared_ptr<MessageQueue> Create();
    class CreateKey {
        friend class MessageQueue;
        explicit CreateKey() = default;
    };
    explicit MessageQueue(CreateKey) {}
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    ~MessageQueue();

    std::thread::id Owner() const { return owner_; }
    bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Any thread. Each returns false when the queue is closed (nothing queued;
    // a refused call's function object is destroyed on the calling thread).
    bool Post(const WindowMessage& message);
    bool PostCall(std::function<void()> call);
    // Allocates nothing; a refused or dropped call is told so (Dropped).
    bool PostCall(ReusableCall& call);
    bool PostQuit(int32_t exitCode);

    // Owner thread. Get blocks until a message is there and returns false for
    // a quit message (which it removes), true otherwise; a closed queue gives
    // a quit message with code 0 at once.
    bool Get(Message& out);
    // Copies (Keep) or takes (Remove) the oldest message; false when none.
    bool Peek(Message& out, PeekMode mode);
    // Turns key messages into character messages; we have none yet, so it
    // reports that nothing was translated.
    bool Translate(const Message& message);
    // A window message goes to its window's procedure (0 when the window is
    // gone); a posted call runs. Returns the window procedure's result.
    MessageValue Dispatch(const Message& message);

    // Owner thread. Takes each waiting message in turn, translates and
    // dispatches it, until none waits; stops at a quit message, which it
    // removes, and then returns false.
    bool DispatchWaiting();

    // Blocks until `thread` has ended or a message is waiting, whichever comes
    // first; a thread that has ended wins.
    WaitResult WaitForThreadOrMessage(Thread& thread);

    // Blocks until a message is waiting or `deadline` has passed; true when
    // one is waiting. What a host's own paced loop waits on.
    bool WaitForMessage(std::chrono::steady_clock::time_point deadline);

    // Owner thread. From now on every wait also waits on `source`, and every
    // get, peek and wait first lets it post what has arrived; null removes it.
    void SetEventSource(std::shared_ptr<EventSource> source);

    // Drops every pending message (destroying their call objects on this
    // thread) and refuses new posts. The destructor closes too.
    void Close();

    // Windows register to get a handle messages can be posted to; the
    // registration ends with the returned object (owner thread).
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        WindowHandle Handle() const { return handle_; }

    private:
        friend class MessageQueue;
        Registration(MessageQueue* queue, WindowHandle handle) : queue_(queue), handle_(handle) {}
        MessageQueue* queue_ = nullptr;
        WindowHandle handle_ = kNoWindow;
    };
    [[nodiscard]] Registration RegisterWindow(MessageWindow& window);

private:
    bool Enqueue(Message message);
    // Owner thread, mutex_ not held: what the event source has pending goes
    // into the queue.
    void PumpSource();
    // Owner thread, `lock` held: waits until `ready` holds or `deadline` has
    // passed, through the event source when there is one; true when ready.
    template <class Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, EventSource::Deadline deadline, Ready ready);
    // Any thread, mutex_ not held: the owner's sleep ends.
    void Wake(EventSource* source);
    void WakeWaiter();
    void Unregister(WindowHandle handle);

    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    // Counts posts, closes and thread ends: what the owner sleeps on when
    // there is no event source.
    WakeWord arrivals_;
    std::deque<Message> messages_;
    bool closed_ = false;
    std::shared_ptr<EventSource> source_;  // guarded by mutex_; set by the owner
    // Touched only by the owner thread.
    std::unordered_map<WindowHandle, MessageWindow*> windows_;
    WindowHandle nextHandle_ = 1;
};

}  // namespace spectrel2::platform
