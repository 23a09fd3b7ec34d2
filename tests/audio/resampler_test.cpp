/*
 * Resamples sines and compares the result with the same sine generated directly at the output
 * rate. Process appends to the output and counts in frames, not samples; Flush comes last to bring
 * out the tail, without which the length would not be complete.
 */
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The second channel has half the amplitude of the first, so swapped or mixed channels show up as
// an error.
std::vector<float> Sine(unsigned rate, double freq, std::size_t frames, int channels) {
  std::vector<float> s(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] =
          static_cast<float>((c ? 0.25 : 0.5) * std::sin(2 * std::numbers::pi * freq * i / rate));
  return s;
}

// The largest difference from the ideal sine at the output rate, away from the two ends.
double WorstError(const std::vector<float>& out, unsigned rate, double freq, int channels) {
  const std::vector<float> ideal = Sine(rate, freq, out.size() / channels, channels);
  double worst = 0;
  // The margin is 10 ms, 480 frames at 48000 Hz. An output no longer than two margins leaves
  // nothing to compare and gives 0, so the length needs its own check.
  const std::size_t margin = rate / 100 * channels;
  for (std::size_t i = margin; i + margin < out.size(); ++i)
    worst = std::max(worst, std::fabs(double(out[i]) - ideal[i]));
  return worst;
}

TEST(Resampler, ConvertsInBlocksToTheExactLengthAndShape) {
  struct Row {
    unsigned in, out;
    double freq;
  };
  const Row rows[] = {{44100, 48000, 1000}, {48000, 44100, 1000}, {22050, 11025, 440}, {48000, 192000, 3000}};
  for (const Row& r : rows) {
    const std::size_t frames = r.in / 2 + 17;  // half a second and an odd tail
    const std::vector<float> in = Sine(r.in, r.freq, frames, 2);
    qv::TResampler rs(2, r.in, r.out);
    std::vector<float> out;
    for (std::size_t at = 0; at < frames;) {  // uneven blocks, as a device delivers them
      // Block sizes run from 333 to 532 frames: the first is 333, the next 333 + 133 = 466.
      const std::size_t n = std::min<std::size_t>(frames - at, 333 + at % 200);
      rs.Process(&in[at * 2], n, out);
      at += n;
    }
    rs.Flush(out);
    // Rounds up to whole frames: 22067 frames from 44100 to 48000 Hz make 24018.5, so 24019 are
    // expected.
    const std::size_t expected = (frames * r.out + r.in - 1) / r.in;
    EXPECT_EQ(out.size(), expected * 2) << r.in << " -> " << r.out;
    EXPECT_LT(WorstError(out, r.out, r.freq, 2), 0.01) << r.in << " -> " << r.out;
  }
}

TEST(Resampler, DownsamplingRemovesWhatTheLowerRateCannotHold) {
  // 9 kHz fits 22,050 Hz but not 11,025 Hz: it must not fold back as a 2 kHz tone.
  const std::vector<float> in = Sine(22050, 9000, 22050, 1);
  qv::TResampler rs(1, 22050, 11025);
  std::vector<float> out;
  rs.Process(in.data(), 22050, out);
  rs.Flush(out);
  double peak = 0;
  // Skips 200 samples at each end, where the tone's abrupt start and stop disturb the filter.
  for (std::size_t i = 200; i + 200 < out.size(); ++i)
    peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
  EXPECT_LT(peak, 0.01);
}

TEST(Resampler, EqualRatesPassThrough) {
  const std::vector<float> in = Sine(44100, 440, 1000, 2);
  qv::TResampler rs(2, 44100, 44100);
  std::vector<float> out;
  rs.Process(in.data(), 1000, out);
  rs.Flush(out);
  // Exact equality means that equal rates add no filtering, delay or rounding.
  EXPECT_EQ(out, in);
}

}  // namespace
