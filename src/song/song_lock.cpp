#include "song/song_lock.h"

#include <cerrno>
#include <system_error>

namespace qv {

TSongMutex::TSongMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Where the system refuses priority inheritance the mutex is a plain one.
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0)
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
  if (pthread_mutex_init(&mutex_, &attr) != 0) {
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
    pthread_mutex_init(&mutex_, &attr);
  }
  pthread_mutexattr_destroy(&attr);
}

TSongMutex::~TSongMutex() { pthread_mutex_destroy(&mutex_); }

void TSongMutex::lock() {
  if (const int rc = pthread_mutex_lock(&mutex_); rc != 0)
    throw std::system_error(rc, std::generic_category());
}

void TSongMutex::unlock() { pthread_mutex_unlock(&mutex_); }

bool TSongMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

TSongMutex& SongLock() {
  static TSongMutex lock;
  return lock;
}

}  // namespace qv
