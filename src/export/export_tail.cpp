/*
 * Counts consecutive quiet stereo frames across blocks to find where the tail ends.
 */
#include "export/export_tail.h"

#include <cmath>

namespace qv {

TExportTail::TExportTail(float level, int rate, std::int64_t maxUs, std::int64_t holdUs)
    : level_(level), hold_(holdUs * rate / 1'000'000), max_(maxUs * rate / 1'000'000) {}

bool TExportTail::Feed(const float* interleaved, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    const bool loud = std::fabs(interleaved[2 * i]) >= level_ || std::fabs(interleaved[2 * i + 1]) >= level_;
    quiet_ = loud ? 0 : quiet_ + 1;
  }
  frames_ += static_cast<std::int64_t>(frames);
  // Tested after the whole block, so a loud frame late in it undoes a hold reached earlier.
  return quiet_ >= hold_ || frames_ >= max_;
}

}  // namespace qv
