/*
 * Runs std::function calls on one chosen thread by sending them through its message queue.
 * CurrentWindowsThread makes a message-only window on the calling thread; Post hands that window a
 * heap-allocated call, and CallWindowProcedure runs and frees it when the thread dispatches the
 * message. The window must be destroyed on its own thread, so the destructor either destroys it
 * directly or posts WM_CLOSE. Post and the destructor share window_ under mutex_.
 */
#include "platform/windows/windows_thread.hpp"

#include <windows.h>

#include <functional>
#include <mutex>


namespace spectrel2::windows {
namespace {

using Call = std::function<void()>;

// The posted call travels as the message's LPARAM, owned by the message.
constexpr UINT kCallMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"OmbrixSpectrel2.ControlThread";

// Frees the calls still queued for `window`, without running them.
void DropQueuedCalls(HWND window) {
    MSG message;
    while (PeekMessageW(&message, window, kCallMessage, kCallMessage, PM_REMOVE)) {
        delete reinterpret_cast<Call*>(message.lParam);
    }
}

LRESULT CALLBACK CallWindowProcedure(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    switch (id) {
        case kCallMessage: {
            // Takes ownership back from the message before the call runs, so the call is freed
            // after its single run.
            const std::unique_ptr<Call> call(reinterpret_cast<Call*>(lParam));
            (*call)();
            return 0;
        }
        case WM_CLOSE:
            // DestroyWindow works only on the thread that created the window; a destructor running
            // elsewhere gets here by posting WM_CLOSE.
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // The handle is still valid during WM_DESTROY, so the queue can still be filtered by
            // it; calls left in the queue would leak.
            DropQueuedCalls(window);
            return 0;
        default:
            return DefWindowProcW(window, id, wParam, lParam);
    }
}

// The module that holds this code: the component's DLL, or a test program.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Finds the module from an address inside it and leaves its reference count alone, so no
    // FreeLibrary has to follow.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CallWindowProcedure), &module);
    return module;
}

bool RegisterCallWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = CallWindowProcedure;
    windowClass.hInstance = ThisModule();
    windowClass.lpszClassName = kWindowClass;
    // The class is shared by the whole module: a second registration fails with
    // ERROR_CLASS_ALREADY_EXISTS, which counts as success.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class WindowsThread final : public platform::ControlThread {
public:
    WindowsThread(HWND window, DWORD threadId) : window_(window), threadId_(threadId) {}
    ~WindowsThread() override {
        const std::lock_guard lock(mutex_);
        if (IsCurrent()) {
            DestroyWindow(window_);
        } else {
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        window_ = nullptr;
    }

    bool IsCurrent() const override { return GetCurrentThreadId() == threadId_; }

    bool Post(Call call) override {
        auto message = std::make_unique<Call>(std::move(call));
        const std::lock_guard lock(mutex_);
        if (!window_ || !PostMessageW(window_, kCallMessage, 0, reinterpret_cast<LPARAM>(message.get()))) return false;
        // By now the other thread may already have run and deleted the call; release() only
        // forgets the pointer and does not touch the object. When posting fails, the unique_ptr
        // still owns the call and frees it.
        message.release();
        return true;
    }

    void PumpUntilEnded(platform::Thread& other) override {
        HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ended) {
            // Without an event to wait on, poll: the thread's calls still run.
            while (!other.HasEnded()) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                Sleep(1);
            }
            other.Join();
            return;
        }
        {
            // The block makes the watch end before CloseHandle, since its callback uses the
            // handle.
            const platform::Thread::EndWatch watch = other.WatchEnd([ended] { SetEvent(ended); });
            bool quit = false;
            WPARAM quitCode = 0;
            while (!other.HasEnded() &&
                   MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
                MSG message;
                // Empties the queue before waiting again, because MsgWaitForMultipleObjects does
                // not wake for messages that were already seen.
                while (!other.HasEnded() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    if (message.message == WM_QUIT) {
                        quit = true;
                        quitCode = message.wParam;
                        continue;
                    }
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            other.Join();
            // Kept for whoever runs the thread's main loop.
            if (quit) PostQuitMessage(static_cast<int>(quitCode));
        }
        CloseHandle(ended);
    }

private:
    std::mutex mutex_;
    HWND window_;
    const DWORD threadId_;
};

}  // namespace

std::shared_ptr<platform::ControlThread> CurrentWindowsThread() {
    if (!RegisterCallWindowClass()) return nullptr;
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (!window) return nullptr;
    return std::make_shared<WindowsThread>(window, GetCurrentThreadId());
}

}  // namespace spectrel2::windows
