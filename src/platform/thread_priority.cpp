/*
 * Switches the calling thread, and no other, to real-time scheduling at the given priority.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace qv {

void RaiseThreadPriority(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace qv
