#pragma once
// Real-time priorities of the program's timing threads. The audio stream's thread must be back
// within a few milliseconds or the device runs dry and a gap is heard, so it stands above the
// step timer, whose ticks only need to be on time to a fraction of a millisecond.

namespace qv {

// Threads: any (each thread raises its own)
constexpr int kStepTimerPriority = 10;
constexpr int kAudioThreadPriority = 20;

// Asks for SCHED_FIFO at that priority for the calling thread. Without the right to it the
// thread keeps its normal priority.
void RaiseThreadPriority(int priority);

}  // namespace qv
