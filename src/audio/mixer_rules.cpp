/*
 * Turns slider positions into equaliser coefficients and hint texts by plain arithmetic, with
 * positions taken as given.
 */
#include "audio/mixer_rules.h"

#include <cmath>

namespace qv {

double EqCoefficient(int position) { return (40 - position) * 0.1; }

std::array<double, kEqBands> EqCoefficients(const std::array<int, kEqBands>& positions) {
  std::array<double, kEqBands> c{};
  for (int b = 0; b < kEqBands; ++b) c[b] = EqCoefficient(positions[b]);
  return c;
}

std::string EqHint(double coefficient) {
  // Position 0 gives coefficient 4 and "18 dB"; position 40 gives 0 and "-6 dB".
  const auto n = static_cast<long>(std::nearbyint(coefficient));
  return std::to_string(6 * (n - 1)) + " dB";
}

int ASyncHint(int position) { return position / 500; }

}  // namespace qv
