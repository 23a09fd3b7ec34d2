#pragma once
// The end of an export's tail: after the song's Stop the notes ring out and an effect's delays
// empty, and the file ends once the final mix has stayed below the format's silence level for
// a short hold (so the quiet gap between a reverb's echoes does not cut it), or at the bound.
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr std::int64_t kExportTailHoldUs = 50'000;

class TExportTail {
 public:
  TExportTail(float level, int rate, std::int64_t maxUs, std::int64_t holdUs = kExportTailHoldUs);
  // The frames written after the song's end, interleaved stereo; true once the file ends here.
  bool Feed(const float* interleaved, std::size_t frames);
  std::int64_t Frames() const { return frames_; }

 private:
  float level_;
  std::int64_t hold_, max_;
  std::int64_t frames_ = 0, quiet_ = 0;
};

}  // namespace qv
