#pragma once

// SIGINT and SIGTERM ask the command to stop instead of killing it: the
// render loops see the request between frames, finish the files with what
// they have so far, and the command exits with 128 + the signal's number, as
// a shell expects of a program that a signal ended.

namespace spectrel2::app {

// Installs the handlers; call once, before rendering starts.
void CatchInterrupts();
// The signal that asked to stop, or 0.
int InterruptSignal();

}  // namespace spectrel2::app
