// The control's thread on Windows: calls posted from other threads run on it,
// a wait for another thread's end carries them out meanwhile, and a request
// to quit that arrives during the wait is kept.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/thread.hpp"
#include "platform/windows/windows_thread.hpp"

namespace spectrel2::windows {
namespace {

TEST(WindowsThread, CallsFromAnotherThreadRunHereWhileItsEndIsAwaited) {
    const auto home = CurrentWindowsThread();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->IsCurrent());
    const DWORD homeId = GetCurrentThreadId();

    std::atomic<int> ranHere{0};
    std::atomic<bool> postedFromThere{false};
    auto other = platform::SystemThreads().Start([&] {
        EXPECT_FALSE(home->IsCurrent());
        for (int i = 0; i < 3; ++i) {
            postedFromThere = home->Post([&] {
                if (GetCurrentThreadId() == homeId) ++ranHere;
            });
        }
        // Waits for a call that only the pumping thread can carry out.
        std::atomic<bool> answered{false};
        home->Post([&] { answered = true; });
        while (!answered) Sleep(1);
        PostThreadMessageW(homeId, WM_QUIT, 7, 0);
    });
    ASSERT_TRUE(other);
    home->PumpUntilEnded(*other);
    EXPECT_TRUE(other->HasEnded());
    EXPECT_TRUE(postedFromThere);
    EXPECT_EQ(ranHere, 3);

    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(WindowsThread, CallsStillQueuedWhenItGoesAreDroppedUnrun) {
    auto home = CurrentWindowsThread();
    ASSERT_TRUE(home);
    std::atomic<bool> ran{false};
    EXPECT_TRUE(home->Post([&] { ran = true; }));
    home.reset();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace spectrel2::windows
