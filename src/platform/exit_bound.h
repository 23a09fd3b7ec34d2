#pragma once
// The program's end has a bound: a close that a sound server or JACK server does not answer
// (stopped, hung) would otherwise hold the process for as long as the server sleeps.
#include <chrono>

namespace qv {

// Threads: any
// From now on the process ends with status within bound, by itself or, once the
// bound is over, at once: the private folder is removed, the output flushed, and what is left
// of the end (the server's clients, static objects) is left to the system, which drops them.
void EndProcessWithin(std::chrono::milliseconds bound, int status);

// Threads: any
// The process ends at once, as the bound ends it, with the status given to
// EndProcessWithin; before any was given, with EXIT_FAILURE and a line on stderr. For an owner
// whose thread outlived its bound.
[[noreturn]] void EndProcessNow();

}  // namespace qv
