#pragma once

// Runs the calling thread's Windows message loop for a while.

#include "platform/windows/gdi/windows_api.hpp"

#include <chrono>
#include <functional>

namespace spectrel2::testing {

// Dispatches this thread's messages until `done` holds or `patience` has
// passed; returns `done()`.
inline bool PumpMessagesUntil(const std::function<bool()>& done,
                              std::chrono::steady_clock::duration patience = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace spectrel2::testing
