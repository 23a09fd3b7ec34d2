#pragma once
// Decodes the opened audio file (track 0) whole into memory, off the audio thread, at the
// stream's rate. WAV, MP3 and Ogg Vorbis go through libsndfile, WMA through FFmpeg (whose Ogg
// Vorbis lengths are not exact). The file's own frame count is kept exact: positions that the
// lyrics timing data store are frames of the file, not of the stream.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A file longer than this is refused (the decoded stereo float at 48 kHz stays below 500 MB).
inline constexpr double kMaxAudioSeconds = 20 * 60;
// Why a float file whose samples hold NaN or infinity is refused (they would play at full scale).
inline constexpr const char* kSamplesNotNumbers = "the file holds samples that are not numbers";

struct TDecodedAudio {
  std::string path;
  double fileRate = 0;          // the file's own frame rate
  std::int64_t fileFrames = 0;  // the file's frames, exact
  double rate = 0;              // the rate of left and right
  std::vector<float> left, right;
};

// Which decoder a lower-case extension with its dot goes to; false for any other.
bool IsTrack0Extension(const std::string& ext);

// Empty on success, else the reason. Opens regular files only, so a FIFO never blocks. A damaged
// file is refused after work bounded by its size and kMaxAudioSeconds, whatever its header claims.
std::string DecodeAudioFile(const std::string& path, double outputRate, TDecodedAudio& out);

}  // namespace qv
