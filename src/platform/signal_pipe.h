#pragma once
// The termination signals of a desktop session (SIGTERM at logout, SIGHUP when the terminal
// closes, SIGINT for Ctrl+C) handed to the event loop through a pipe: the handler only writes
// the signal's number, and the program acts on it on its own thread.

namespace qv {

// Threads: GUI (the handler itself only writes to the pipe)
// Installs the handlers once per process; returns the pipe's read end (non-blocking), or -1
// when no pipe could be made (the signals then keep their default action).
int InstallTerminationSignals();

// Takes the next signal number waiting in the pipe; 0 when none is waiting.
int TakeTerminationSignal(int fd);

}  // namespace qv
