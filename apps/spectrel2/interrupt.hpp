#pragma once

// SIGINT, SIGTERM and SIGXFSZ (a write past the file size limit) ask the
// command to stop instead of killing it: the render loops see the request
// between frames, finish the files with what they have so far, and the
// command exits with 128 + the signal's number, as a shell expects of a
// program that a signal ended. A wait for input wakes up at once, so the
// request is seen in every phase: a FIFO without a writer or an idle pipe
// does not hold the command. A signal ignored when the command starts (as
// `nohup` or `trap '' XFSZ` leave it) stays ignored.

namespace spectrel2::app {

// Installs the handlers; call once, before any input is opened.
void CatchInterrupts();
// The signal that asked to stop, or 0.
int InterruptSignal();

enum class WaitOutcome : bool { Ready, Interrupted };
// Waits until `fd` has bytes to read, its end or an error (a read will not
// block), or until a stop is asked for, on any thread.
WaitOutcome WaitToRead(int fd);

}  // namespace spectrel2::app
