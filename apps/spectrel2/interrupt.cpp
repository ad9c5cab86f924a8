#include "apps/spectrel2/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace spectrel2::app {
namespace {

// Written by the signal handler, read by every thread: the state a signal
// handler may share, lock-free by the language's rules.
std::atomic<int> requested{0};
// A pipe that becomes readable with the first request and stays so (nobody
// drains it): every wait that polls its read end wakes up, whichever thread
// the signal was delivered to. Set once, before the handlers are installed.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::array kStoppingSignals{SIGINT, SIGTERM, SIGXFSZ};

extern "C" void Request(int signal) {
    const int savedErrno = errno;
    int none = 0;
    requested.compare_exchange_strong(none, signal);
    const char byte = 1;
    // A full pipe is already readable; nothing else can go wrong that matters.
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

void CatchInterrupts() {
    if (wakeRead.load() < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = ends[0];
            wakeWrite = ends[1];
        }
    }
    for (const int signal : kStoppingSignals) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = Request;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume: the render loops and the waits for
        // input react, the libraries' own calls carry on undisturbed.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptSignal() { return requested.load(); }

WaitOutcome WaitToRead(int fd) {
    for (;;) {
        // A negative descriptor is skipped: without the handlers only `fd` counts.
        std::array<pollfd, 2> ready{{{fd, POLLIN, 0}, {wakeRead.load(), POLLIN, 0}}};
        if (InterruptSignal() != 0) return WaitOutcome::Interrupted;
        const int n = poll(ready.data(), ready.size(), -1);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return WaitOutcome::Ready;  // the read reports it
        if (InterruptSignal() != 0 || ready[1].revents != 0) return WaitOutcome::Interrupted;
        if (ready[0].revents != 0) return WaitOutcome::Ready;
    }
}

}  // namespace spectrel2::app
