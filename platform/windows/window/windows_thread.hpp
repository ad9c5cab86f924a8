#pragma once

// The control's thread on Windows: calls posted to it travel through the
// thread's own message queue (as messages of a message-only window of that
// thread), so they run wherever the thread pumps messages, and a wait for
// another thread's end keeps dispatching them (MsgWaitForMultipleObjects).

#include "platform/windows/gdi/windows_api.hpp"

#include <memory>

#include "platform/control_thread.hpp"

namespace spectrel2::platform::windows {

class WindowsThread final : public ControlThread {
public:
    struct Calls;  // what the thread's window and the posting threads share

    // The calling thread's; null when the system gives it no window for calls.
    [[nodiscard]] static std::shared_ptr<WindowsThread> OfCurrentThread();

    class CreateKey {
        friend class WindowsThread;
        explicit CreateKey() = default;
    };
    WindowsThread(CreateKey, std::shared_ptr<Calls> calls, HWND window);
    WindowsThread(const WindowsThread&) = delete;
    WindowsThread& operator=(const WindowsThread&) = delete;
    // Calls still queued are dropped. May run on any thread: off the control's
    // thread the window is asked to close itself there.
    ~WindowsThread() override;

    bool IsCurrent() const override { return GetCurrentThreadId() == threadId_; }
    bool Post(std::function<void()> call) override;
    void PumpUntilEnded(Thread& other) override;

private:
    std::shared_ptr<Calls> calls_;
    HWND window_;
    DWORD threadId_;
};

}  // namespace spectrel2::platform::windows
