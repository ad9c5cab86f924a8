// Without futexes: sleepers wait on one of a fixed set of condition
// variables, picked by the word's address, as the standard library's own
// atomic waits do. A sleeper marks the word and tests it under the mutex, a
// waker takes the same mutex before it wakes, so no change is missed; the
// waker touches the table only, never the word.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/wake_word.hpp"

namespace spectrel2::platform {

namespace {

struct Sleepers {
    std::mutex mutex;
    std::condition_variable woken;
};

Sleepers& SleepersOf(const void* word) {
    constexpr std::size_t kTableSize = 16;
    // Shared by every word of the process; it holds no data, only the means
    // to sleep.
    static Sleepers table[kTableSize];
    return table[(reinterpret_cast<std::uintptr_t>(word) >> 2) % kTableSize];
}

}  // namespace

bool WakeWord::WaitWhile(uint32_t expected, Deadline deadline) const {
    Sleepers& sleepers = SleepersOf(&word_);
    std::unique_lock lock(sleepers.mutex);
    if (!MarkSleeping(expected)) return true;
    if (deadline == Deadline::max()) {
        sleepers.woken.wait(lock);
        return true;
    }
    return sleepers.woken.wait_until(lock, deadline) == std::cv_status::no_timeout;
}

void WakeWord::WakeAll() const {
    Sleepers& sleepers = SleepersOf(&word_);
    { std::scoped_lock lock(sleepers.mutex); }
    sleepers.woken.notify_all();
}

}  // namespace spectrel2::platform
