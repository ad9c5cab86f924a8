#include "apps/spectrel2/interrupt.hpp"

#include <csignal>

namespace spectrel2::app {
namespace {
// Written by the signal handler, read by the render loops: the one state a
// signal handler may share, by the language's rules.
volatile std::sig_atomic_t requested = 0;

extern "C" void Request(int signal) {
    if (requested == 0) requested = signal;
}
}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = Request;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: only the render loops react.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return requested; }

}  // namespace spectrel2::app
