#pragma once
// The opened audio file (track 0) read in order from an open descriptor: interleaved float at
// the file's own rate and channel count, from any frame on. WAV, MP3 and Ogg Vorbis go through
// libsndfile, WMA through FFmpeg. Only a WAV header tells the frame count exactly; the others are
// counted by reading them through once.
#include <cstdint>
#include <memory>
#include <string>

#include "soundfile/audio_file_error.h"
#include "song/regular_file.h"

namespace qv {

struct TSourceInfo {
  double rate = 0;
  int channels = 0;
  std::int64_t frames = -1;  // exact, from the header; -1: to be counted
};

// Threads: any; one object on one thread at a time (the GUI thread opens, the file reader or
// the export reads)
class IAudioSource {
 public:
  virtual ~IAudioSource() = default;
  const TSourceInfo& Info() const { return info_; }
  // Up to maxFrames frames into out (Info().channels samples each): how many, 0 at the end of
  // the file, -1 on an error (Error() says which).
  virtual long Read(float* out, int maxFrames) = 0;
  // The next Read starts at this frame of the file; false when it cannot go there.
  virtual bool Seek(std::int64_t frame) = 0;
  // A step of work that makes later seeks fast, done while there is time; false: none left.
  virtual bool Prepare() { return false; }
  // A second reader of the same file, opened on file, that shares with this one what it learns
  // as it reads (a WMA file's seek index, as the count reads it through); both are then used from
  // one thread. Null, with file untouched, when there is nothing to share.
  virtual std::unique_ptr<IAudioSource> Sibling(TRegularFile& /*file*/) { return nullptr; }
  const TAudioFileError& Error() const { return error_; }
  // Stretches of the file that cannot be decoded were skipped: the sound jumps over them.
  bool Damaged() const { return damaged_; }
  // The damage ran on further than the search for the sound goes: the file ends there for its
  // readers, perhaps long before its own end.
  bool CutOff() const { return cutOff_; }

 protected:
  TSourceInfo info_;
  TAudioFileError error_;
  bool damaged_ = false;
  bool cutOff_ = false;
};

// Which decoder a lower-case extension with its dot goes to; false for any other.
bool IsTrack0Extension(const std::string& ext);

// None on success, else what went wrong. The source reads the descriptor it is given, never a
// path, so a playlist in the file cannot make it open other files or URLs.
TAudioFileError OpenAudioSource(TRegularFile file, const std::string& ext, std::unique_ptr<IAudioSource>& out);

}  // namespace qv
