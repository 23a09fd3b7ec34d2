#pragma once
// QUINTAVEL_BENCH_QUICK=1 runs every benchmark once and briefly: CI's check that each one still
// runs and exits cleanly, not a measurement. The figures are then meaningless.
#include <cstdlib>

namespace qvbench {

inline bool QuickRun() {
  const char* q = std::getenv("QUINTAVEL_BENCH_QUICK");
  return q && *q && *q != '0';
}

// A benchmark's size (seconds, notes, ticks, iterations): the full one, or the quick one.
inline int Sized(int full, int quick) { return QuickRun() ? quick : full; }

}  // namespace qvbench
