/*
 * Measures the equaliser by running sines through it in blocks and comparing the level with the
 * untouched input; the slider and meter helpers are checked directly against tables of numbers.
 * Each equaliser test sets its coefficients first and then calls GainAt, whose blocks are what
 * bring the new set into force.
 */
#include "audio/equaliser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/level_meter.h"
#include "audio/mixer_rules.h"
#include "audio_fixtures.h"

namespace {

constexpr double kRate = 44100;

// Level change in dB of a sine at freq through the equaliser, measured after it has settled.
double GainAt(qv::TGraphicEQ& eq, double freq) {
  const int frames = 44100;
  std::vector<float> l = qvtest::Sine(freq, kRate, frames, 1), r = l;
  // Process overwrites its buffers in place, so the reference copy has to be taken before the
  // loop.
  const std::vector<float> dry = l;
  for (int at = 0; at < frames; at += 512)
    eq.Process(l.data() + at, r.data() + at, std::min(512, frames - at));
  // Both levels are taken over the same last 22050 frames, so the start-up transient is left out
  // and the window affects both alike.
  const std::size_t from = frames / 2;
  return qvtest::LevelDb(l.data() + from, frames - from) - qvtest::LevelDb(dry.data() + from, frames - from);
}

TEST(GraphicEQ, OneBandMovedShowsItsGainAtItsCentre) {
  for (int band = 0; band < qv::kEqBands; ++band) {
    for (int position : {0, 10, 20, 35, 39}) {
      std::array<int, qv::kEqBands> positions;
      // Position 30 is coefficient 1.0, or 0 dB, so the other bands add nothing to the one under
      // test.
      positions.fill(30);
      positions[band] = position;
      qv::TGraphicEQ eq;
      eq.SetCoefficients(qv::EqCoefficients(positions), kRate);
      // Position 0 gives 4.0, about +12 dB, and 35 gives 0.5, about -6 dB. Position 40 is not in
      // the list because its coefficient is 0 and the logarithm would be minus infinity.
      const double expected = 20 * std::log10(qv::EqCoefficient(position));
      EXPECT_NEAR(GainAt(eq, qv::kEqCentres[band]), expected, 0.5)
          << "band " << band << " position " << position;
    }
  }
}

TEST(GraphicEQ, FlatBandsLeaveTheSignalAloneAndZeroIsHeldAtTheFloor) {
  qv::TGraphicEQ eq;
  std::array<double, qv::kEqBands> flat;
  flat.fill(1.0);
  eq.SetCoefficients(flat, kRate);
  for (double f : {40.0, 440.0, 3000.0, 12000.0}) EXPECT_NEAR(GainAt(eq, f), 0.0, 0.01) << f;

  EXPECT_DOUBLE_EQ(qv::EqGainDb(0.0), qv::kEqFloorDb);
  std::array<double, qv::kEqBands> cut = flat;
  cut[5] = 0.0;  // 1 kHz to the floor: finite, and far down
  eq.SetCoefficients(cut, kRate);
  const double g = GainAt(eq, 1000);
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_LT(g, -40.0);
}

TEST(GraphicEQ, ANewSetTakesEffectWholeAtTheNextBlock) {
  qv::TGraphicEQ eq;
  std::array<double, qv::kEqBands> c;
  c.fill(1.0);
  // If this first set won, the measurement at 1 kHz would show about 12 dB instead of 0.
  c[5] = 4.0;
  eq.SetCoefficients(c, kRate);
  c[5] = 1.0;
  eq.SetCoefficients(c, kRate);  // two sets before the audio thread looked: the last counts
  EXPECT_NEAR(GainAt(eq, 1000), 0.0, 0.01);
  EXPECT_EQ(eq.Coefficients(), c);
}

TEST(EqualiserSliders, PositionGivesCoefficientAndHint) {
  // The rows sit on both sides of each change of hint. They fit 6 * (coefficient rounded to a
  // whole number - 1), halves going to even: 3.5 rounds to 4 and reads 18 dB, 2.5 rounds to 2 and
  // reads 6 dB.
  struct Case {
    int position;
    double coefficient;
    const char* hint;
  } cases[] = {{0, 4.0, "18 dB"}, {5, 3.5, "18 dB"},  {6, 3.4, "12 dB"}, {14, 2.6, "12 dB"},
               {15, 2.5, "6 dB"}, {25, 1.5, "6 dB"},  {26, 1.4, "0 dB"}, {30, 1.0, "0 dB"},
               {34, 0.6, "0 dB"}, {35, 0.5, "-6 dB"}, {40, 0.0, "-6 dB"}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(qv::EqCoefficient(c.position), c.coefficient) << c.position;
    EXPECT_EQ(qv::EqHint(qv::EqCoefficient(c.position)), c.hint) << c.position;
  }
  EXPECT_EQ(qv::ASyncHint(-1499), -2);
  EXPECT_EQ(qv::ASyncHint(50000), 100);
}

TEST(LevelMeter, HoldsThePeakAndDecaysByItsHalfLife) {
  qv::TLevelMeter meter(0.1);
  std::vector<float> loud(441, 0.0f), quiet(4410, 0.0f);
  // The peak is the block's last frame, so no decay has touched it when it is read; the negative
  // sign shows that the magnitude counts.
  loud[440] = -0.8f;
  meter.Feed(loud.data(), quiet.data(), 441, kRate);
  EXPECT_FLOAT_EQ(meter.Level(0), 0.8f);
  EXPECT_FLOAT_EQ(meter.Level(1), 0.0f);
  meter.Feed(quiet.data(), quiet.data(), 4410, kRate);  // one half-life
  EXPECT_NEAR(meter.Level(0), 0.4f, 1e-3);
  // Frame by frame: the same frames in other blocks read the same.
  qv::TLevelMeter whole(0.1), pieces(0.1);
  whole.Feed(loud.data(), loud.data(), 441, kRate);
  for (int at = 0; at < 441; at += 63) pieces.Feed(loud.data() + at, loud.data() + at, 63, kRate);
  whole.Feed(quiet.data(), quiet.data(), 1000, kRate);
  pieces.Feed(quiet.data(), quiet.data(), 999, kRate);
  pieces.Feed(quiet.data(), quiet.data(), 1, kRate);
  // Exact equality holds only if the decay does not depend on how the frames are split into
  // blocks.
  EXPECT_EQ(whole.Level(0), pieces.Level(0));
  EXPECT_EQ(qv::MeterBarValue(0.125f), 12);  // halves go to even
  EXPECT_EQ(qv::MeterBarValue(0.375f), 38);
  EXPECT_EQ(qv::MeterBarValue(2.0f), 100);
  meter.Clear();
  EXPECT_EQ(meter.Level(0), 0.0f);
}

}  // namespace
