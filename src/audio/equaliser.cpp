/*
 * Runs stereo sound through peaking filters in series, each band working on the output of the one
 * before. SetCoefficients does the trigonometry on the writer's side, so Process only multiplies
 * and adds. The filter memory lives apart from the coefficient sets and carries over from block to
 * block, also when a new set arrives, until Reset clears it.
 */
#include "audio/equaliser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

// One octave per band.
constexpr double kBandQ = 1.41421356237;

}  // namespace

// 0.5 gives about -6 dB; 0.0001 would give -80 and is raised to the floor. Zero and below must
// return before the logarithm.
double EqGainDb(double coefficient) {
  if (coefficient <= 0.0) return kEqFloorDb;
  return std::max(kEqFloorDb, 20.0 * std::log10(coefficient));
}

TGraphicEQ::TGraphicEQ() { coefficients_.fill(1.0); }

void TGraphicEQ::SetCoefficients(const std::array<double, kEqBands>& coefficients, double sampleRate) {
  coefficients_ = coefficients;
  TSet& set = sets_[back_];
  set.flat = true;
  for (int b = 0; b < kEqBands; ++b) {
    TBiquad& q = set.bands[b];
    const double db = EqGainDb(coefficients[b]);
    // A centre at or above Nyquist cannot be filtered; the band stays flat.
    if (std::fabs(db) < 1e-9 || kEqCentres[b] >= 0.49 * sampleRate) {
      q = TBiquad{};
      continue;
    }
    set.flat = false;
    // The square root of the band's factor, since the gain at the centre is a * a: coefficient 4
    // gives a = 2.
    const double a = std::pow(10.0, db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * kEqCentres[b] / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * kBandQ);
    const double a0 = 1.0 + alpha / a;
    q.b0 = (1.0 + alpha * a) / a0;
    q.b1 = -2.0 * std::cos(w0) / a0;
    q.b2 = (1.0 - alpha * a) / a0;
    q.a1 = q.b1;
    q.a2 = (1.0 - alpha / a) / a0;
  }
  // Publishes the finished set and takes back the middle one, read or not, to fill next time. On
  // the first call middle_ goes from 1 to 2 | kNews and back_ becomes 1.
  back_ = middle_.exchange(back_ | kNews) & ~kNews;
}

std::array<double, kEqBands> TGraphicEQ::Coefficients() const { return coefficients_; }

void TGraphicEQ::Reset() {
  for (auto& s : stateL_) s.fill(0.0);
  for (auto& s : stateR_) s.fill(0.0);
}

void TGraphicEQ::Process(float* left, float* right, int frames) {
  // The relaxed load is only a cheap test; the exchange orders the set's data. front_ goes back
  // without kNews, so a set is not taken twice.
  if (middle_.load(std::memory_order_relaxed) & kNews) front_ = middle_.exchange(front_) & ~kNews;
  const TSet& set = sets_[front_];
  if (set.flat) return;
  for (int b = 0; b < kEqBands; ++b) {
    const TBiquad& q = set.bands[b];
    if (q.b1 == 0.0 && q.b0 == 1.0) continue;
    // Both channels in one pass: two independent recurrences keep the pipeline busy.
    auto& [lx1, lx2, ly1, ly2] = stateL_[b];
    auto& [rx1, rx2, ry1, ry2] = stateR_[b];
    for (int i = 0; i < frames; ++i) {
      const double xl = left[i], xr = right[i];
      const double yl = q.b0 * xl + q.b1 * lx1 + q.b2 * lx2 - q.a1 * ly1 - q.a2 * ly2;
      const double yr = q.b0 * xr + q.b1 * rx1 + q.b2 * rx2 - q.a1 * ry1 - q.a2 * ry2;
      lx2 = lx1;
      lx1 = xl;
      ly2 = ly1;
      ly1 = yl;
      rx2 = rx1;
      rx1 = xr;
      ry2 = ry1;
      ry1 = yr;
      left[i] = static_cast<float>(yl);
      right[i] = static_cast<float>(yr);
    }
  }
}

}  // namespace qv
