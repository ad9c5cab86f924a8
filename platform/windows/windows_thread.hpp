#pragma once

// The control's thread as Windows runs it: calls from other threads arrive as
// messages of a message-only window that belongs to the thread, and a wait
// for another thread's end keeps taking, translating and dispatching the
// thread's messages (the calls among them) until that thread has ended.

#include <memory>

#include "platform/control_thread.hpp"

namespace spectrel2::windows {

// The calling thread as a control's thread; null when its window cannot be
// made. The window goes with the last reference; on another thread it is
// closed through the control's thread's queue. Calls still queued then are
// dropped without running.
[[nodiscard]] std::shared_ptr<platform::ControlThread> CurrentWindowsThread();

}  // namespace spectrel2::windows
