#pragma once

// A word that threads sleep on while it holds a value they know, and that
// another thread changes and then wakes them with: the cheapest way for one
// thread to wait for another. A change costs a system call only while a
// thread sleeps on the word, and touches nothing of it after the change
// itself, so the sleeper may destroy the word as soon as it sees the change.
// Values have 31 bits. On Linux the word is a futex; elsewhere a small table
// of condition variables, shared by address, stands in.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace spectrel2::platform {

class WakeWord {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    static constexpr uint32_t kValueMask = 0x7FFFFFFFu;

    explicit WakeWord(uint32_t value = 0) : word_(value & kValueMask) {}
    WakeWord(const WakeWord&) = delete;
    WakeWord& operator=(const WakeWord&) = delete;

    uint32_t Load() const { return word_.load(std::memory_order_acquire) & kValueMask; }
    // Any thread: changes the word, then wakes whoever sleeps on it.
    void Store(uint32_t value) {
        const uint32_t before = word_.exchange(value & kValueMask, std::memory_order_acq_rel);
        if (before & kSleeping) WakeAll();
    }
    // Adds one, wrapping within the 31 bits.
    void Increment() {
        uint32_t before = word_.load(std::memory_order_relaxed);
        while (!word_.compare_exchange_weak(before, (before + 1) & kValueMask, std::memory_order_acq_rel)) {
        }
        if (before & kSleeping) WakeAll();
    }

    // Sleeps while the word holds `expected`, until a change wakes it or
    // `deadline` passes. Returns false once the deadline has passed; true when
    // woken, which may also be spurious: callers test the word again.
    bool WaitWhile(uint32_t expected, Deadline deadline = Deadline::max()) const;

private:
    // Set by a sleeper before it sleeps; a change clears it and, finding it
    // set, wakes every sleeper (who set it again if they sleep on).
    static constexpr uint32_t kSleeping = 0x80000000u;

    // Marks the word as slept on while it holds `expected`; false when it
    // holds something else by now.
    bool MarkSleeping(uint32_t expected) const {
        uint32_t current = word_.load(std::memory_order_acquire);
        if ((current & kValueMask) != expected) return false;
        return (current & kSleeping) ||
               word_.compare_exchange_strong(current, current | kSleeping, std::memory_order_acq_rel);
    }
    // The address alone: the word may be gone by the time this runs.
    void WakeAll() const;

    mutable std::atomic<uint32_t> word_;
};

}  // namespace spectrel2::platform
