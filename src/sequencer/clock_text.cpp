/*
 * Splits seconds by whole division, negatives counting as zero: 3725 gives 62 minutes, then 1
 * hour, hence "01:02:05".
 */
#include "sequencer/clock_text.h"

#include <algorithm>

namespace qv {
namespace {

std::string TwoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string ClockText(int iTimeSec) {
  const long long total = std::max(iTimeSec, 0);
  const long long m = total / 60;
  const long long h = m / 60;
  return TwoDigits(h) + ":" + TwoDigits(m - 60 * h) + ":" + TwoDigits(total - 60 * m);
}

}  // namespace qv
