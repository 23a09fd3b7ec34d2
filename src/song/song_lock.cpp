#include "song/song_lock.h"

namespace qv {

std::mutex& SongLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace qv
