#pragma once
#include <pthread.h>

#include <mutex>  // the callers hold it with std::lock_guard

namespace qv {

// Threads: any (GUI, step timer, MIDI input, export take it)
// A mutex that lends its waiter's priority to its holder. The step timer runs at a real-time
// priority; without this, a tick would wait behind a GUI thread that holds the song (or a MIDI
// port) and has been preempted by the machine's ordinary work.
class TPriorityMutex {
 public:
  TPriorityMutex();
  ~TPriorityMutex();
  TPriorityMutex(const TPriorityMutex&) = delete;
  TPriorityMutex& operator=(const TPriorityMutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  pthread_mutex_t mutex_;
};

// Guards the song between the GUI thread (edits) and the sequencer thread (reads one step).
// Held for microseconds; never while waiting for a device or a dialog.
TPriorityMutex& SongLock();

}  // namespace qv
