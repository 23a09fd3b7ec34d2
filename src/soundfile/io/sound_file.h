#pragma once
// Sound files read through libsndfile on a descriptor of our own, so that a FIFO, device or
// directory at the path is refused instead of waited on, and a file far too large is not read.
#include <sndfile.h>

#include <cstddef>
#include <string>

#include "soundfile/audio_file_error.h"
#include "song/regular_file.h"

namespace qv {

// Threads: any; one object on one thread at a time
// A beat-track sample is seconds long; a sound file beyond this is refused before it is read.
inline constexpr std::size_t kMaxSampleFileBytes = 256u * 1024 * 1024;

class TSoundFile {
 public:
  TSoundFile() = default;
  ~TSoundFile();
  TSoundFile(const TSoundFile&) = delete;
  TSoundFile& operator=(const TSoundFile&) = delete;

  // None on success, else what went wrong, naming path.
  TAudioFileError Open(const std::string& path, std::size_t maxBytes = kMaxSampleFileBytes);
  SNDFILE* Sound() const { return sound_; }
  const SF_INFO& Info() const { return info_; }

 private:
  TRegularFile file_;  // outlives sound_, which reads from its descriptor
  SNDFILE* sound_ = nullptr;
  SF_INFO info_{};
};

}  // namespace qv
