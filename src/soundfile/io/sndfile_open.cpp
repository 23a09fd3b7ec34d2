#include "soundfile/io/sndfile_open.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace qv {

SNDFILE* SndfileOpenDuplicate(int fd, int mode, SF_INFO& info, std::string& reason) {
  reason.clear();
  const int mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (mine < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  // The library owns mine from here, refused or not: it is never closed on this side.
  SNDFILE* sound = sf_open_fd(mine, mode, &info, SF_TRUE);
  if (!sound) reason = sf_strerror(nullptr);
  return sound;
}

}  // namespace qv
