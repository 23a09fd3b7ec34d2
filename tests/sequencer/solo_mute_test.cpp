/*
 * Checks which of tracks 0 to 12 sound after a run of solo and mute calls, and how slider
 * positions become volumes. Each table row changes a fresh project, then the volumes computed from
 * it are compared track by track. Note and beat tracks store their position negated, so -63 means
 * 63, while track 0 runs from 0 at full volume to 10000 at silence.
 */
#include "sequencer/solo_mute.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

TProject Levels() {
  TProject s;
  s.Track0.VolumePos = 2000;
  // The levels all differ (track 1 has 101, track 5 has 55), so a volume that lands on the wrong
  // track fails the comparison.
  for (int t = 1; t <= 4; ++t) s.Note(t).VolumePos = -(100 + t);
  for (int t = 5; t <= 12; ++t) s.Beat(t).VolumePos = -(50 + t);
  return s;
}

int Slider(int t) { return t <= 4 ? 100 + t : 50 + t; }

}  // namespace

struct SoloCase {
  const char* name;
  std::function<void(TProject&)> act;
  std::vector<int> audible;  // tracks 0..12 at their slider volume; the rest at 0
};

TEST(SoloMute, VolumeTable) {
  const SoloCase cases[] = {
      {"nothing", [](TProject&) {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"solo 3", [](TProject& s) { SoloTrack(s, 3, true); }, {3}},
      {"solo moves from 3 to 7",
       [](TProject& s) {
         SoloTrack(s, 3, true);
         SoloTrack(s, 7, true);
       },
       {7}},
      {"solo 3 released",
       [](TProject& s) {
         SoloTrack(s, 3, true);
         SoloTrack(s, 3, false);
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"mute 2", [](TProject& s) { MuteTrack(s, 2, true); }, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"solo of a muted track unmutes it",
       [](TProject& s) {
         MuteTrack(s, 2, true);
         SoloTrack(s, 2, true);
       },
       {2}},
      {"mute of the soloed track",
       [](TProject& s) {
         SoloTrack(s, 2, true);
         // Muting the soloed track also ends the solo; otherwise all the other tracks would stay
         // at 0 as well.
         MuteTrack(s, 2, true);
       },
       {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"muted under a solo stays muted after it",
       [](TProject& s) {
         SoloTrack(s, 6, true);
         MuteTrack(s, 9, true);
         SoloTrack(s, 6, false);
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
      {"solo of track 0", [](TProject& s) { SoloTrack(s, 0, true); }, {0}},
      {"reset",
       [](TProject& s) {
         SoloTrack(s, 4, true);
         MuteTrack(s, 5, true);
         ResetSoloMute(s);
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"out of range",
       [](TProject& s) {
         SoloTrack(s, 13, true);
         MuteTrack(s, -1, true);
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const SoloCase& c : cases) {
    TProject s = Levels();
    c.act(s);
    const TTrackVolumes v = ComputeVolumes(s);
    auto audible = [&](int t) { return std::find(c.audible.begin(), c.audible.end(), t) != c.audible.end(); };
    // Position 2000 on track 0 gives (10000 - 2000) / 10000 = 0.8.
    EXPECT_DOUBLE_EQ(v.Tr0, audible(0) ? 0.8 : 0.0) << c.name;
    for (int t = 1; t <= 12; ++t) EXPECT_EQ(v.Vol[t], audible(t) ? Slider(t) : 0) << c.name << " track " << t;
  }
}

TEST(SoloMute, SampleCoefficientAndHints) {
  TProject s;
  s.Beat(5).VolumePos = -63;
  s.Beat(6).VolumePos = -110;
  EXPECT_FLOAT_EQ(SampleCoefficient(s, 5), 0.63f);
  // The coefficient is the slider over 100, held at 1.0, while TrVol still gives the full 110.
  EXPECT_FLOAT_EQ(SampleCoefficient(s, 6), 1.0f);
  EXPECT_EQ(TrVol(s, 6), 110);
  s.Track0.VolumePos = 0;
  EXPECT_DOUBLE_EQ(Tr0Vol(s), 1.0);
  s.Track0.VolumePos = 10000;
  EXPECT_DOUBLE_EQ(Tr0Vol(s), 0.0);
  EXPECT_EQ(VolumeHint(0, 2000), 80);
  // For track 1 the hint is a percentage of 126, so 63 shows as 50; track 0 goes by its scale of
  // 10000, so 2000 shows as 80.
  EXPECT_EQ(VolumeHint(1, -126), 100);
  EXPECT_EQ(VolumeHint(1, -63), 50);
}
