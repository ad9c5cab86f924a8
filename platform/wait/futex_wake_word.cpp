// Linux: the word is a private futex; a deadline is an absolute time on the
// monotonic clock, which is the steady clock's.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/wake_word.hpp"

namespace spectrel2::platform {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex is a plain 32-bit word");

}  // namespace

bool WakeWord::WaitWhile(uint32_t expected, Deadline deadline) const {
    timespec until{};
    const timespec* timeout = nullptr;
    if (deadline != Deadline::max()) {
        const auto sinceEpoch = deadline.time_since_epoch();
        if (sinceEpoch.count() < 0) return false;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        until.tv_sec = static_cast<time_t>(seconds.count());
        until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
        timeout = &until;
    }
    if (!MarkSleeping(expected)) return true;
    // The kernel tests the word again under its own lock: a change after the
    // mark makes the call return at once.
    const long result = syscall(SYS_futex, &word_, FUTEX_WAIT_BITSET_PRIVATE, expected | kSleeping, timeout, nullptr,
                                FUTEX_BITSET_MATCH_ANY);
    return !(result != 0 && errno == ETIMEDOUT);
}

void WakeWord::WakeAll() const {
    syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace spectrel2::platform
