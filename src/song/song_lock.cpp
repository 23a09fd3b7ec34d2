/*
 * Wraps one pthread mutex that asks for priority inheritance and falls back to a plain one, with
 * SongLock handing every caller the same process-wide instance.
 */
#include "song/song_lock.h"

#include <cerrno>
#include <system_error>

namespace qv {

TPriorityMutex::TPriorityMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Where the system refuses priority inheritance the mutex is a plain one.
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0)
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
  // The attribute can accept the protocol and initialisation still refuse it, hence a second try
  // without inheritance.
  if (pthread_mutex_init(&mutex_, &attr) != 0) {
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
    pthread_mutex_init(&mutex_, &attr);
  }
  pthread_mutexattr_destroy(&attr);
}

TPriorityMutex::~TPriorityMutex() { pthread_mutex_destroy(&mutex_); }

void TPriorityMutex::lock() {
  // Throwing keeps a std::lock_guard from entering its scope without the mutex.
  if (const int rc = pthread_mutex_lock(&mutex_); rc != 0)
    throw std::system_error(rc, std::generic_category());
}

void TPriorityMutex::unlock() { pthread_mutex_unlock(&mutex_); }

bool TPriorityMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

TPriorityMutex& SongLock() {
  static TPriorityMutex lock;
  return lock;
}

}  // namespace qv
