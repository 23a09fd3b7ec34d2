#pragma once
// The decisions of opening the audio file of track 0, apart from the window. Their words are
// track0_messages.h's.
#include <cstdint>
#include <string>
#include <utility>

#include "soundfile/audio_file_error.h"

namespace qv {

// What went wrong while the file played, as the stream found it: a kind with its data. The words
// are PlayProblemReason's and AudioPlayProblemMessage's.
struct TPlayProblem {
  enum class EKind { None, NotNumbers, Damaged, CutOff, EndsEarly, Unseekable, Unreadable };
  TPlayProblem() = default;
  TPlayProblem(EKind kind, std::int64_t frame = 0, double rate = 0, TAudioFileError source = {})
      : Kind(kind), Frame(frame), Rate(rate), Source(std::move(source)) {}
  EKind Kind = EKind::None;
  std::int64_t Frame = 0;  // CutOff: where the sound ends, a frame of the file
  double Rate = 0;         // CutOff: the file's frames a second
  TAudioFileError Source;  // Unreadable: what the decoder found
  explicit operator bool() const { return Kind != EKind::None; }
};

// The lower-case extension with its dot.
std::string LowerExtension(const std::string& path);
// ".ogg" plays on the Ogg player (1), the other four on the DS player (0).
int PlayerForExtension(const std::string& ext);
// The Ogg player counts thousands of frames, so 1000 x its figures give frames again.
inline std::int64_t OggUnits(std::int64_t frames) { return frames / 1000; }
// Too short: below 50,000 frames on the DS player, below 50 of the Ogg player's units.
bool Track0TooShort(const std::string& ext, std::int64_t frames);

}  // namespace qv
