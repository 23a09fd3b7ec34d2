#pragma once
// A file read through libsndfile (WAV, MP3, Ogg Vorbis), and the MP3 source that seeks exactly
// and fast on top of it.
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "soundfile/io/audio_source.h"

namespace qv {

// Threads: any; one object on one thread at a time
class TSndfileSource final : public IAudioSource {
 public:
  explicit TSndfileSource(TRegularFile file) : file_(std::move(file)) {}
  ~TSndfileSource() override;

  // None on success, else what went wrong; headerExact: the header's frame count is trusted.
  TAudioFileError Open(bool headerExact);
  // Over bytes that libsndfile reads through io from user, kept as long as this source: an MP3
  // file with its damage cut out (mp3_view.h). The count is read through.
  TAudioFileError OpenVirtual(SF_VIRTUAL_IO& io, std::shared_ptr<void> user);
  long Read(float* out, int maxFrames) override;
  bool Seek(std::int64_t frame) override;

  std::int64_t At() const { return at_; }  // -1 after a seek that failed on its way
  // How far the decoder has been: mpg123 keeps the place of every MP3 frame it went past, so a
  // seek anywhere before this finds its frame at once, one beyond scans the frames between.
  std::int64_t Reach() const { return reach_; }
  // The frame count the header gives (an MP3's may be an estimate); seeks go no further.
  std::int64_t HeaderFrames() const { return headerFrames_; }

 private:
  TRegularFile file_;
  std::shared_ptr<void> user_;
  SNDFILE* sf_ = nullptr;
  std::int64_t at_ = 0, reach_ = 0, headerFrames_ = 0;
};

// file: an MP3 file; its reading seeks in place of libsndfile's own and skips damage (see
// mp3_source.cpp and mp3_view.h).
TAudioFileError OpenMp3Source(TRegularFile file, std::unique_ptr<IAudioSource>& out);

}  // namespace qv
