#include "platform/windows/window/windows_thread.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/windows/window/module_instance.hpp"

namespace spectrel2::platform::windows {

namespace {

constexpr const wchar_t* kClassName = L"Spectrel2ThreadCalls";
// One per posted call; the calls themselves wait in order beside the queue.
constexpr UINT kRunCall = WM_APP + 1;
// The window closes itself on its own thread.
constexpr UINT kClose = WM_APP + 2;

}  // namespace

// What posting threads and the window share. The window holds a reference of
// its own from creation to its last message.
struct WindowsThread::Calls {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool closed = false;

    // Drops what is pending and refuses what comes: whoever waits for a
    // dropped call is let go (its promise breaks).
    void Close() {
        std::deque<std::function<void()>> dropped;
        {
            std::scoped_lock lock(mutex);
            closed = true;
            dropped.swap(pending);
        }
        // Outside the lock: a call's captures may post again.
        dropped.clear();
    }

    std::function<void()> TakeOne() {
        std::scoped_lock lock(mutex);
        if (pending.empty()) return nullptr;
        std::function<void()> call = std::move(pending.front());
        pending.pop_front();
        return call;
    }

    // Runs a posted call so that no exception unwinds through the system's
    // frames to the message loop: a call that throws ends here, and whoever
    // waits for its result is let go as for a dropped call once it is gone.
    static void RunGuarded(const std::function<void()>& call) noexcept {
        try {
            call();
        } catch (...) {
        }
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* calls = reinterpret_cast<std::shared_ptr<Calls>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case kRunCall:
                if (calls) {
                    if (auto call = (*calls)->TakeOne()) RunGuarded(call);
                }
                return 0;
            case kClose:
                DestroyWindow(window);
                return 0;
            case WM_NCDESTROY: {
                // The window's own reference to its calls goes with it.
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
                const std::unique_ptr<std::shared_ptr<Calls>> released(calls);
                return 0;
            }
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }
};

namespace {

// A thread that ends takes its windows and their messages with it, so calls
// still pending there would never run: at its end they are dropped and no
// more are taken, whether or not anyone destroyed its WindowsThread.
class CallsOfThisThread {
public:
    CallsOfThisThread() = default;
    CallsOfThisThread(const CallsOfThisThread&) = delete;
    CallsOfThisThread& operator=(const CallsOfThisThread&) = delete;
    ~CallsOfThisThread() {
        for (const auto& weak : calls_) {
            if (auto calls = weak.lock()) calls->Close();
        }
    }
    void Add(const std::shared_ptr<WindowsThread::Calls>& calls) {
        std::erase_if(calls_, [](const auto& weak) { return weak.expired(); });
        calls_.push_back(calls);
    }

    // The calling thread's list, made on first use and destroyed by the
    // system's callback when the thread ends; null if the system has no slot.
    // A fiber-local slot rather than a thread_local object: the runtime may
    // free a thread's thread_local storage before it runs their destructors.
    static CallsOfThisThread* OfCurrentThread() {
        static const Slot slot;
        if (slot.index == FLS_OUT_OF_INDEXES) return nullptr;
        if (auto* list = static_cast<CallsOfThisThread*>(FlsGetValue(slot.index))) return list;
        auto list = std::make_unique<CallsOfThisThread>();
        if (!FlsSetValue(slot.index, list.get())) return nullptr;
        return list.release();  // owned by the slot from here on
    }

private:
    // Freed when the module goes, so that no thread ending later calls back
    // into code that is no longer there.
    struct Slot {
        DWORD index = FlsAlloc(&Destroy);
        Slot() = default;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() {
            if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
        }
    };
    static void WINAPI Destroy(void* list) { std::unique_ptr<CallsOfThisThread>(static_cast<CallsOfThisThread*>(list)); }

    std::vector<std::weak_ptr<WindowsThread::Calls>> calls_;
};

}  // namespace

std::shared_ptr<WindowsThread> WindowsThread::OfCurrentThread() {
    if (!EnsureWindowClass(kClassName, 0, &Calls::Procedure)) return nullptr;
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (!window) return nullptr;
    CallsOfThisThread* callsOfThisThread = CallsOfThisThread::OfCurrentThread();
    if (!callsOfThisThread) {
        DestroyWindow(window);
        return nullptr;
    }
    auto calls = std::make_shared<Calls>();
    // The window holds a reference of its own, released when it is destroyed
    // (WM_NCDESTROY): a call posted before the thread's end still finds them.
    auto windowsReference = std::make_unique<std::shared_ptr<Calls>>(calls);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(windowsReference.release()));
    callsOfThisThread->Add(calls);
    return std::make_shared<WindowsThread>(CreateKey{}, std::move(calls), window);
}

WindowsThread::WindowsThread(CreateKey, std::shared_ptr<Calls> calls, HWND window)
    : calls_(std::move(calls)), window_(window), threadId_(GetCurrentThreadId()) {}

WindowsThread::~WindowsThread() {
    calls_->Close();
    if (IsCurrent()) {
        DestroyWindow(window_);
    } else {
        PostMessageW(window_, kClose, 0, 0);
    }
}

bool WindowsThread::Post(std::function<void()> call) {
    std::unique_lock lock(calls_->mutex);
    if (calls_->closed) {
        lock.unlock();
        return false;
    }
    calls_->pending.push_back(std::move(call));
    if (PostMessageW(window_, kRunCall, 0, 0)) return true;
    // The thread's queue is full or gone: the call goes back, to be destroyed here.
    std::function<void()> refused = std::move(calls_->pending.back());
    calls_->pending.pop_back();
    lock.unlock();
    return false;
}

void WindowsThread::PumpUntilEnded(Thread& other) {
    // Set by the ending thread; a handle the system's wait can watch beside the queue.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::optional<Thread::EndWatch> watch;
    if (ended) watch.emplace(other.WatchEnd([ended] { SetEvent(ended); }));
    std::optional<WPARAM> quitCode;
    while (!other.HasEnded()) {
        const DWORD woke = ended ? MsgWaitForMultipleObjectsEx(1, &ended, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE)
                                 : MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 && ended) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Kept for whoever runs this thread's main loop.
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (other.HasEnded()) break;
        }
    }
    watch.reset();
    if (ended) CloseHandle(ended);
    other.Join();
    if (quitCode) PostQuitMessage(static_cast<int>(*quitCode));
}

bool EnsureWindowClass(const wchar_t* name, UINT style, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(ThisModule(), name, &existing)) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ThisModule();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace spectrel2::platform::windows
