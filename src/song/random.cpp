#include "song/random.h"

namespace qv {

int TMtRandom::Random(int n) {
  if (n <= 1) return 0;
  // Rejection sampling keeps the draw exactly uniform.
  const std::uint32_t range = static_cast<std::uint32_t>(n);
  const std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % range);
  std::uint32_t x;
  do {
    x = static_cast<std::uint32_t>(engine_());
  } while (x >= limit);
  return static_cast<int>(x % range);
}

}  // namespace qv
