#pragma once
// Pitch and level of a tone recorded from a sound server's monitor, measured so that a gap in
// the capture (a busy machine lets the server run dry for a moment) changes neither: the level
// is the RMS of the blocks that sound, the pitch comes from the periods between crossings inside
// gap-free stretches. The gaps are counted for the test to print.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qvtest {

struct TToneMeasure {
  double levelDb = -300;    // RMS of the sounding blocks, dB relative to full scale
  double frequency = 0;     // Hz, from whole periods inside gap-free stretches
  int gaps = 0;             // silent stretches between the first and the last sounding block
  int soundingBlocks = 0;   // 10 ms blocks that carried the tone
};

// interleaved: 16-bit samples, `channels` per frame; the first channel is measured.
inline TToneMeasure MeasureTone(const std::vector<short>& interleaved, int channels, double rate) {
  TToneMeasure m;
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  std::vector<double> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = interleaved[i * channels] / 32768.0;

  // 10 ms blocks: sounding above -50 dBFS.
  const std::size_t block = static_cast<std::size_t>(rate / 100);
  std::vector<bool> sounding;
  double sum = 0;
  std::size_t counted = 0;
  for (std::size_t b = 0; b + block <= frames; b += block) {
    double s = 0;
    for (std::size_t i = b; i < b + block; ++i) s += x[i] * x[i];
    const bool on = s / block > 1e-5;
    sounding.push_back(on);
    if (on) {
      sum += s;
      counted += block;
    }
  }
  m.soundingBlocks = static_cast<int>(std::count(sounding.begin(), sounding.end(), true));
  if (counted == 0) return m;
  m.levelDb = 10 * std::log10(sum / counted);
  const auto first = std::find(sounding.begin(), sounding.end(), true);
  const auto last = std::find(sounding.rbegin(), sounding.rend(), true).base();
  for (auto it = first; it != last; ++it)
    if (!*it && (it == first || *(it - 1))) ++m.gaps;

  // Upward crossings at fractional positions, then the periods between them.
  std::vector<double> crossings;
  for (std::size_t i = 1; i < frames; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) crossings.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (crossings.size() < 3) return m;
  std::vector<double> periods;
  for (std::size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::vector<double> sorted = periods;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  // A period far from the median spans a gap or a glitch: it ends a stretch and is not counted.
  double span = 0;
  int whole = 0;
  for (double p : periods)
    if (std::fabs(p - median) < 0.1 * median) {
      span += p;
      ++whole;
    }
  if (span > 0) m.frequency = whole * rate / span;
  return m;
}

}  // namespace qvtest
