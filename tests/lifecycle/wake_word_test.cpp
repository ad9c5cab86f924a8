#include "platform/wake_word.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace spectrel2::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loaded two-core machine may hold a thread back for a long time.
constexpr auto kPatience = 10s;

TEST(WakeWord, AWaitEndsAtOnceOnAnotherValueAndOtherwiseAtItsDeadline) {
    WakeWord word(3);
    EXPECT_TRUE(word.WaitWhile(4, Clock::now() + kPatience));
    const auto start = Clock::now();
    EXPECT_FALSE(word.WaitWhile(3, start + 20ms));
    EXPECT_GE(Clock::now() - start, 20ms);
    EXPECT_FALSE(word.WaitWhile(3, start - 1s)) << "a deadline in the past";
    EXPECT_EQ(word.Load(), 3u);
}

TEST(WakeWord, ValuesWrapWithinThirtyOneBits) {
    WakeWord word(WakeWord::kValueMask);
    word.Increment();
    EXPECT_EQ(word.Load(), 0u);
    word.Store(0xFFFFFFFFu);
    EXPECT_EQ(word.Load(), WakeWord::kValueMask);
}

// Two threads hand a turn back and forth, each sleeping untimed until it is
// its own: a single lost wake-up leaves both asleep and the deadline check fails.
TEST(WakeWord, NoChangeIsMissedBetweenTwoThreadsTakingTurns) {
    constexpr uint32_t kRounds = 20000;
    WakeWord turn(0);
    const auto deadline = Clock::now() + kPatience;
    std::thread other([&] {
        for (uint32_t i = 1; i < 2 * kRounds; i += 2) {
            while (turn.Load() != i && Clock::now() < deadline) turn.WaitWhile(i - 1, deadline);
            turn.Store(i + 1);
        }
    });
    for (uint32_t i = 0; i < 2 * kRounds; i += 2) {
        turn.Store(i + 1);
        while (turn.Load() != i + 2 && Clock::now() < deadline) turn.WaitWhile(i + 1, deadline);
    }
    other.join();
    EXPECT_EQ(turn.Load(), 2 * kRounds);
    EXPECT_LT(Clock::now(), deadline);
}

}  // namespace
}  // namespace spectrel2::platform
