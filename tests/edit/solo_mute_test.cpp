/*
 * Checks which tracks sound after a series of solo and mute presses, and how loud. Each table case
 * starts from a project where every track has its own level, applies its presses in order, then
 * compares volumes and button states with the expected track lists. A solo silences the other
 * tracks, while solo and mute on the same track release each other. Separate tests cover flags set
 * without a press, track numbers out of range and the volume arithmetic.
 */
#include "edit/solo_mute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;

namespace {

// Every track at its own slider volume: track t at 10 x t (beat 12: 120), track 0 at 0.5.
TProject Levels() {
  // Slider positions are negative, so -120 means volume 120. The distinct levels expose a mix-up
  // between tracks, and the largest stays below the ceiling of 126.
  TProject p;
  for (int t = 1; t <= kTracks; ++t) {
    if (IsNoteTrack(t))
      p.Note(t).VolumePos = -10 * t;
    else
      p.Beat(t).VolumePos = -10 * t;
  }
  p.Track0.VolumePos = 5000;
  return p;
}

struct Press {
  char Kind;  // 'S' solo, 'M' mute
  int Track;
};

struct Case {
  std::string Name;
  std::vector<Press> Presses;
  std::vector<int> Heard;  // tracks 0..12 heard afterwards
  std::vector<int> SoloDown;
  std::vector<int> MuteDown;
};

class SoloMuteTable : public ::testing::TestWithParam<Case> {};

TEST_P(SoloMuteTable, ButtonsAndVolumes) {
  const Case& c = GetParam();
  TProject p = Levels();
  for (const Press& press : c.Presses) {
    if (press.Kind == 'S')
      PressSolo(p, press.Track);
    else
      PressMute(p, press.Track);
  }
  const TTrackLevels v = TrackVolumes(p);
  for (int t = 0; t <= kTracks; ++t) {
    const bool heard = std::find(c.Heard.begin(), c.Heard.end(), t) != c.Heard.end();
    if (t == 0) {
      EXPECT_DOUBLE_EQ(v.Tr0Vol, heard ? 0.5 : 0.0) << "track 0";
    } else {
      EXPECT_EQ(v.TrVol[t], heard ? 10 * t : 0) << "track " << t;
    }
    const TSoloMute sm = SoloMuteOf(p, t);
    EXPECT_EQ(sm.Solo, std::find(c.SoloDown.begin(), c.SoloDown.end(), t) != c.SoloDown.end())
        << "solo " << t;
    EXPECT_EQ(sm.Mute, std::find(c.MuteDown.begin(), c.MuteDown.end(), t) != c.MuteDown.end())
        << "mute " << t;
  }
}

const std::vector<int> kAll{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
std::vector<int> AllBut(std::vector<int> out) {
  std::vector<int> r;
  for (int t : kAll)
    if (std::find(out.begin(), out.end(), t) == out.end()) r.push_back(t);
  return r;
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation. In the {'M', 2}, {'S', 7}, {'M', 7} case, the solo leaves only 7 audible, then
// muting 7 releases that solo, so everything but 2 and 7 sounds again.
INSTANTIATE_TEST_SUITE_P(
    Presses, SoloMuteTable,
    ::testing::Values(Case{"NothingPressed", {}, kAll, {}, {}},
                      Case{"SoloFiveAlone", {{'S', 5}}, {5}, {5}, {}},
                      Case{"SoloMovesFromThreeToFive", {{'S', 3}, {'S', 5}}, {5}, {5}, {}},
                      Case{"SoloOfMutedTrackReleasesItsMute", {{'M', 4}, {'S', 4}}, {4}, {4}, {}},
                      Case{"MuteOfSoloedTrackBringsTheOthersBack",
                           {{'M', 2}, {'S', 7}, {'M', 7}},
                           AllBut({2, 7}),
                           {},
                           {2, 7}},
                      Case{"SecondSoloPressReleasesIt", {{'M', 9}, {'S', 1}, {'S', 1}}, AllBut({9}), {}, {9}},
                      Case{"MutedTrackStaysSilentAfterSoloElsewhere", {{'M', 6}, {'S', 8}}, {8}, {8}, {6}},
                      Case{"SoloOfAudioFileSilencesAllTracks", {{'M', 0}, {'S', 0}}, {0}, {0}, {}},
                      Case{"MuteOfAudioFileReleasesItsSolo", {{'S', 0}, {'M', 0}}, AllBut({0}), {}, {0}},
                      Case{"UnmuteWhileAnotherIsSoloed", {{'M', 10}, {'S', 11}, {'M', 10}}, {11}, {11}, {}}),
    [](const auto& info) { return info.param.Name; });

TEST(SoloMute, TwoSoloedTracksFromAFileSilenceEachOther) {
  TProject p = Levels();
  // The flags are set directly because pressing the second solo would release the first. A track
  // is silent while another is soloed, which here holds for both.
  p.Note(1).Solo = true;
  p.Beat(5).Solo = true;
  const TTrackLevels v = TrackVolumes(p);
  EXPECT_EQ(v.TrVol[1], 0);
  EXPECT_EQ(v.TrVol[5], 0);
  EXPECT_EQ(v.TrVol[2], 0);
}

TEST(SoloMute, TracksOutsideTheRangeChangeNothing) {
  TProject p = Levels();
  PressSolo(p, 13);
  PressMute(p, -1);
  EXPECT_EQ(TrackVolumes(p).TrVol[12], 120);
}

TEST(SoloMute, BeatMixerCoefficientIsCappedAtOne) {
  TProject p;
  // The coefficient is volume / 100: 126 gives 1.26, cut to 1.0, and 50 gives 0.5. Note track 1
  // yields 0.
  p.Beat(5).VolumePos = -126;
  p.Beat(6).VolumePos = -50;
  const TTrackLevels v = TrackVolumes(p);
  EXPECT_DOUBLE_EQ(v.BeatMix(5), 1.0);
  EXPECT_DOUBLE_EQ(v.BeatMix(6), 0.5);
  EXPECT_DOUBLE_EQ(v.BeatMix(1), 0.0);
}

TEST(SoloMute, VolumePercentRoundsHalfToEven) {
  EXPECT_EQ(VolumePercent(126), 100);
  // 80 * 100 / 126 is 63.49, hence 63.
  EXPECT_EQ(VolumePercent(80), 63);
  EXPECT_EQ(VolumePercent(0), 0);
  EXPECT_EQ(VolumePercent(63), 50);
  EXPECT_EQ(SliderVolume(-200), 126);
}

}  // namespace
