/*
 * Checks how a chord step turns into notes sent one at a time. The step's own tick sends no note
 * and asks for the track's strum to start; each strum tick then sends the next note, the first one
 * after an all-notes-off, and the last also ends the strum. The tests call the strum tick by hand,
 * so a step or a changed setting can fall between two notes of one chord.
 */
#include <gtest/gtest.h>

#include "seq_fakes.h"
#include "sequencer/sequencer.h"
#include "sequencer/voices.h"

using namespace qv;
using Log = std::vector<std::string>;

// The strum advanced tick by tick, without a timer.
class Strum : public ::testing::Test {
 protected:
  TProject song = qvtest::QuietSong();
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  void SetUp() override {
    song.Note(3).Chords = true;
    song.Note(3).Channel = 3;
    song.Note(3).PickedInterval = 10;
  }
  // Needs a sequencer at its start, because the first tick is silent and the second plays step 1.
  Log PlayChordStep(int note, int key) {
    qvtest::SetNote(song, 1, 3, 1, note, key);
    seq.Tick();
    seq.Tick();
    return rec.Take();
  }
  Log Strums(int n) {
    for (int i = 0; i < n; ++i) seq.StrumTick(3);
    return rec.Take();
  }
};

TEST_F(Strum, ChordSendsNothingDuringTheStepAndStrumsAfterward) {
  EXPECT_EQ(PlayChordStep(60, 0), (Log{"strum 3 10"}));
  EXPECT_EQ(Strums(3), (Log{"ano 3", "on 3 60 100", "on 3 64 100", "on 3 67 100", "unstrum 3"}));
  EXPECT_EQ(seq.State().Voice(3).Note, 67);
  EXPECT_FALSE(seq.State().Voice(3).Strumming);
}

struct ChordCase {
  int key;
  bool seven;
  Log notes;
};

// The seventh lies 10 above the root in both keys, 70 over 60, and makes the strum four ticks
// long.
TEST_F(Strum, ChordNotesByKeyAndSeventh) {
  const ChordCase cases[] = {
      {0, false, {"on 3 60 100", "on 3 64 100", "on 3 67 100"}},
      {1, false, {"on 3 60 100", "on 3 63 100", "on 3 67 100"}},
      {0, true, {"on 3 60 100", "on 3 64 100", "on 3 67 100", "on 3 70 100"}},
      {1, true, {"on 3 60 100", "on 3 63 100", "on 3 67 100", "on 3 70 100"}},
  };
  for (const ChordCase& c : cases) {
    song.Note(3).Seven = c.seven;
    // Goes back to the start, since PlayChordStep counts on a silent first tick before step 1.
    seq.ResetPlayback();
    PlayChordStep(60, c.key);
    Log expected{"ano 3"};
    expected.insert(expected.end(), c.notes.begin(), c.notes.end());
    expected.push_back("unstrum 3");
    EXPECT_EQ(Strums(c.seven ? 4 : 3), expected) << c.key << c.seven;
  }
}

TEST_F(Strum, ReleasingTheSeventhBeforeTheFourthNoteEndsTheStrum) {
  song.Note(3).Seven = true;
  PlayChordStep(60, 0);
  Strums(3);
  song.Note(3).Seven = false;
  // After three notes the strum still waits for a fourth; with the seventh gone, that tick just
  // ends it.
  EXPECT_EQ(Strums(1), (Log{"unstrum 3"}));
}

TEST_F(Strum, StopCellSilencesSentNotesAndTheRestStillCome) {
  qvtest::SetColor(song, 1, 3, 2, clStop);
  PlayChordStep(60, 0);
  Strums(1);
  seq.Tick();
  EXPECT_EQ(rec.Take(), (Log{"ano 3"}));
  // The stop cell ended 60 but left the strum running, so 64 and 67 still follow.
  EXPECT_EQ(Strums(2), (Log{"on 3 64 100", "on 3 67 100", "unstrum 3"}));
}

TEST_F(Strum, TwoTracksStrumEachOnItsOwnChannel) {
  song.Note(1).Chords = true;
  song.Note(1).PickedInterval = 10;
  qvtest::SetNote(song, 1, 1, 1, 48, 1);
  EXPECT_EQ(PlayChordStep(60, 0), (Log{"strum 1 10", "strum 3 10"}));
  seq.StrumTick(1);
  seq.StrumTick(3);
  EXPECT_EQ(rec.Take(), (Log{"ano 1", "on 1 48 100", "ano 3", "on 3 60 100"}));
}

TEST_F(Strum, ANewChordDuringAStrumStartsOverFromItsRoot) {
  qvtest::SetNote(song, 1, 3, 2, 50, 0);
  PlayChordStep(60, 0);
  Strums(1);
  seq.Tick();  // step 2: the timer keeps running, no second start
  EXPECT_EQ(rec.Take(), Log{});
  // The all-notes-off comes with the new root, not with the step, so the old 60 sounds until then;
  // the 64 and 67 of the old chord are dropped.
  EXPECT_EQ(Strums(3), (Log{"ano 3", "on 3 50 100", "on 3 54 100", "on 3 57 100", "unstrum 3"}));
}

TEST_F(Strum, MutedTrackStrumsWithVelocityZero) {
  song.Note(3).Mute = true;
  PlayChordStep(60, 0);
  EXPECT_EQ(Strums(3), (Log{"ano 3", "on 3 60 0", "on 3 64 0", "on 3 67 0", "unstrum 3"}));
}

TEST_F(Strum, StopPauseAndSilenceEndTheStrum) {
  PlayChordStep(60, 0);
  Strums(1);
  seq.SilenceNotes();
  Log log = rec.Take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "unstrum 3");
  EXPECT_EQ(Strums(1), (Log{"unstrum 3"}));  // a tick already due sends nothing
}

// Channels 1 to 4 are silenced twice, first on their own and again in the run over all sixteen.
TEST(Silence, TwentyAllNotesOffAndEverySampleStopped) {
  TProject song = qvtest::QuietSong();
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  seq.Silence();
  Log expected;
  for (int c = 1; c <= 4; ++c) expected.push_back("ano " + std::to_string(c));
  for (int c = 1; c <= 16; ++c) expected.push_back("ano " + std::to_string(c));
  for (int t = 5; t <= 12; ++t) expected.push_back("stop " + std::to_string(t));
  EXPECT_EQ(rec.Take(), expected);
}
