/*
 * Checks how chord track 3 and bass track 4 are built from the melody on track 1. Only Note cells
 * of the melody produce notes; in melody mode their pitches are copied or shifted, in free mode a
 * random offset from the track's own root is drawn for each. SetChordCells and SetBassCells write
 * into existing cells, while CreateChordTrack and CreateBassTrack also align root and key with
 * track 1 and keep only odd steps. An empty ScriptedRandom marks the runs that need no draws.
 */
#include "generate/track_builders.h"

#include <gtest/gtest.h>

#include "generate/random_entry.h"
#include "scripted_random.h"

using namespace qv;
using qvtest::ScriptedRandom;

namespace {

// A small melody on track 1: box 1 steps 1, 3; box 2 step 5; box 8 step 16; plus marks that
// are no notes (Selected, Stop).
TProject Melody() {
  TProject p;
  p.Grid.at(1, 1, 1) = TCell{clNote, "62", "D4"};
  p.Grid.at(1, 1, 3) = TCell{clNote, "66", "F4# / G4b"};
  p.Grid.at(2, 1, 5) = TCell{clNote, "60", "C4"};
  p.Grid.at(8, 1, 16) = TCell{clNote, "74", "D5"};
  p.Grid.at(1, 1, 2) = TCell{clSelected, "", ""};
  p.Grid.at(1, 1, 4) = TCell{clStop, "", ""};
  return p;
}

// Has to list the same four note positions as Melody; change the two together.
bool IsMelodyStep(int box, int step) {
  return (box == 1 && (step == 1 || step == 3)) || (box == 2 && step == 5) || (box == 8 && step == 16);
}

}  // namespace

TEST(ChordBuilder, MelodyModeCopiesTheMelodyNotes) {
  TProject p = Melody();
  p.Note(3).KeyIndex = 1;
  p.Note(3).Keys.fill(0);
  // This item lies under the Selected cell at step 2. Melody mode writes items only where it
  // copies a note, so the 1 must still be there afterwards.
  p.Note(3).Keys[1] = 1;
  p.Grid.at(3, 3, 3) = TCell{clStop, "50", "D3"};
  ScriptedRandom none;
  SetChordCells(p, true, none);
  EXPECT_EQ(p.Grid.at(2, 3, 5).Color, clNote);
  EXPECT_EQ(p.Grid.at(2, 3, 5).Caption, "60");
  EXPECT_EQ(p.Grid.at(2, 3, 5).Hint, "C4");
  // The key index goes to the item of each copied note: box 2, step 5 is 16 + 4 = 20, and box 8,
  // step 16 is 7 * 16 + 15 = 127.
  EXPECT_EQ(p.Note(3).Keys[20], 1);
  EXPECT_EQ(p.Note(3).Keys[127], 1);
  EXPECT_EQ(p.Grid.at(1, 3, 2).Color, clEmptyOdd);  // under Selected and Stop: Empty
  EXPECT_EQ(p.Grid.at(1, 3, 4).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(3, 3, 3).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(3, 3, 3).Caption, "50");  // only the colour is set
  EXPECT_EQ(p.Note(3).Keys[1], 1);
  EXPECT_EQ(p.Note(3).Rndnr_1, 1);
}

TEST(ChordBuilder, FreeModeDrawsRootsUnderTheMelody) {
  TProject p = Melody();
  TNoteTrack& t = p.Note(3);
  t.Chords = true;
  t.KeyIndex = 0;
  t.RootIndex = 38;  // D3, note 50
  t.Keys.fill(1);
  t.Rndnr_2 = 5;
  ScriptedRandom rng;
  // One group for each melody note, in box and step order. From root note 50, 9 gives 59, 3 is
  // refused and 12 gives 62, 0 gives 50, and 7 gives 57, which is also the value returned.
  rng.Then(13, {9}).Then(13, {3, 12}).Then(13, {0}).Then(13, {7});
  EXPECT_EQ(SetChordCells(p, false, rng), 57);
  EXPECT_EQ(t.Rndnr_1, 13);
  EXPECT_EQ(t.Rndnr_2, 5);
  EXPECT_EQ(p.Grid.at(1, 3, 1).Caption, "59");
  EXPECT_EQ(t.Keys[0], 1);  // vi: minor
  EXPECT_EQ(p.Grid.at(1, 3, 3).Caption, "62");
  EXPECT_EQ(p.Grid.at(2, 3, 5).Caption, "50");
  EXPECT_EQ(p.Grid.at(8, 3, 16).Caption, "57");
  for (int b = 1; b <= 8; ++b)
    for (int s = 1; s <= 16; ++s) {
      EXPECT_EQ(p.Grid.at(b, 3, s).Color == clNote, IsMelodyStep(b, s)) << b << " " << s;
      // Unlike melody mode, free mode resets the items of all cells without a note, so the 1s
      // filled in above must be gone.
      if (!IsMelodyStep(b, s)) {
        EXPECT_EQ(t.Keys[(b - 1) * 16 + s - 1], 0);
      }
    }
}

TEST(ChordBuilder, FreeModeRangeRule) {
  // The range is updated once, even when there is nothing to draw: a positive value becomes width
  // - 4, so 4 at width 3 gives -1, and zero or less becomes 1.
  for (auto [before, width, after] : {std::tuple{1, 17, 13}, {0, 17, 1}, {-2, 9, 1}, {4, 3, -1}}) {
    TProject p;  // no melody: no draw, all items "0"
    p.Note(3).Rndnr_1 = before;
    p.Note(3).ScaleWidth = width;
    p.Note(3).Keys.fill(1);
    ScriptedRandom none;
    EXPECT_EQ(SetChordCells(p, false, none), std::nullopt);
    EXPECT_EQ(p.Note(3).Rndnr_1, after);
    for (int k = 0; k < 128; ++k) EXPECT_EQ(p.Note(3).Keys[k], 0);
  }
}

TEST(BassBuilder, MelodyModeMovesTheMelodyDownByTheRootDistance) {
  // The melody note moves down by leadRoot - bassRoot, for example 62 - (50 - 14) = 26. A result
  // under 12, the note C0, is raised by octaves.
  struct TCase {
    int leadRoot, bassRoot, melody, bass;
    const char* hint;
  } cases[] = {
      {50, 14, 62, 26, "D1"},  // D4 -> D1, 36 below
      {5, 0, 17, 12, "C0"},    // F0 -> C0, 5 below
      {0, 0, 40, 40, "E2"},    // C0 -> C0: unchanged
      {50, 14, 40, 16, "E0"},  // 40 - 36 = 4, folded up an octave at a time
  };
  for (auto c : cases) {
    TProject p;
    p.Note(1).RootIndex = c.leadRoot;
    p.Note(4).RootIndex = c.bassRoot;
    p.Note(4).KeyIndex = 1;
    p.Grid.at(3, 1, 7) = TCell{clNote, std::to_string(c.melody), ""};
    p.Grid.at(3, 1, 8) = TCell{clStop, "", ""};
    // An old bass note under a Stop cell: its colour goes back to Empty but its text stays, as
    // only the colour is reset.
    p.Grid.at(3, 4, 8) = TCell{clNote, "30", "F1# / G1b"};
    ScriptedRandom none;
    SetBassCells(p, true, none);
    EXPECT_EQ(p.Grid.at(3, 4, 7).Caption, std::to_string(c.bass));
    EXPECT_EQ(p.Grid.at(3, 4, 7).Hint, c.hint);
    EXPECT_EQ(p.Grid.at(3, 4, 7).Color, clNote);
    EXPECT_EQ(p.Note(4).Keys[32 + 6], 1);
    EXPECT_EQ(p.Grid.at(3, 4, 8).Color, clEmptyEven);
    EXPECT_EQ(p.Grid.at(3, 4, 8).Caption, "30");
  }
}

TEST(BassBuilder, FreeModeFillsAllEightBoxesWhateverTheLayout) {
  TProject p;
  for (int b = 1; b <= 8; ++b) p.Grid.at(b, 1, 1) = TCell{clNote, "62", "D4"};
  TNoteTrack& t = p.Note(4);
  t.Sequence = 1;
  // Without chords the offsets come from the full width of 17. Rndnr_1 is still updated, from 5 to
  // 17 - 4 = 13, but is not the range drawn from.
  t.Chords = false;
  t.KeyIndex = 0;
  t.RootIndex = 14;
  t.ScaleWidth = 17;
  t.Rndnr_1 = 5;
  ScriptedRandom rng;
  rng.Then(17, {1, 2}).Then(17, 4).Then(17, 16);  // boxes 1-3; offset 1 is drawn again
  rng.Then(17, {0, 1, 2, 3, 4, 4, 5});            // boxes 4-8: 0; 1 again, 2; 3 again, 4; 4; 5
  SetBassCells(p, false, rng);
  EXPECT_EQ(t.Rndnr_1, 13);
  EXPECT_EQ(t.Rndnr_2, 17);
  // Root index 14 is note 26, so the accepted offsets 2, 4, 16, 0, 2, 4, 4 and 5 give these notes.
  // Under Sequence 1 a copying run would have repeated box 1 instead.
  const char* notes[] = {"28", "30", "42", "26", "28", "30", "30", "31"};
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(p.Grid.at(b, 4, 1).Caption, notes[b - 1]) << b;
}

TEST(CreateChord, AlignsRootAndKeyThenKeepsOddSteps) {
  // A chord root equal to the lead root or an octave below it is kept. Otherwise it becomes lead -
  // 12, as 50 gives 38, or the lead root itself when that would be negative, as with 5.
  struct TCase {
    int lead, before, after;
  } roots[] = {{50, 50, 50}, {50, 38, 38}, {50, 20, 38}, {5, 20, 5}, {12, 40, 0}};
  for (auto c : roots) {
    TProject p = Melody();
    p.Note(1).RootIndex = c.lead;
    p.Note(1).KeyIndex = 0;
    TNoteTrack& t = p.Note(3);
    t.Chords = false;
    t.RootIndex = c.before;
    t.KeyIndex = 1;
    // An old chord note with no melody note above it. The whole track is cleared before building,
    // so its text goes too, which SetChordCells alone would leave.
    p.Grid.at(4, 3, 9) = TCell{clNote, "55", "G3"};
    ScriptedRandom none;
    CreateChordTrack(p, true, none);
    EXPECT_EQ(t.RootIndex, c.after) << c.lead << " " << c.before;
    EXPECT_TRUE(t.Chords);
    EXPECT_EQ(t.KeyIndex, 0);
    EXPECT_EQ(t.VolumePos, -80);
    EXPECT_EQ(p.Grid.at(4, 3, 9).Color, clEmptyOdd);
    EXPECT_EQ(p.Grid.at(4, 3, 9).Caption, "");
    EXPECT_EQ(p.Grid.at(1, 3, 1).Caption, "62");
    EXPECT_EQ(p.Grid.at(8, 3, 16).Color, clEmptyOdd);  // an even step: divided away
    EXPECT_EQ(p.Grid.at(8, 3, 16).Caption, "");
    EXPECT_EQ(p.Grid.at(8, 1, 16).Caption, "74");  // the melody stays
  }
}

TEST(CreateBass, PutsTheBassRootUpToThreeOctavesDown) {
  // The root drops by 36, 24 or 12, whichever is the largest that stays at 0 or above: 50 gives
  // 14, 30 gives 6, 20 gives 8. Where even 12 is too much, as with 5, it becomes 0.
  const std::pair<int, int> roots[] = {{50, 14}, {36, 0}, {30, 6}, {24, 0}, {20, 8}, {5, 0}, {96, 60}};
  for (auto [lead, bass] : roots) {
    TProject p = Melody();
    p.Note(1).RootIndex = lead;
    p.Note(1).KeyIndex = 1;
    TMtRandom rng(9);
    CreateBassTrack(p, false, rng);
    EXPECT_EQ(p.Note(4).RootIndex, bass) << lead;
    EXPECT_EQ(p.Note(4).KeyIndex, 1);
    for (int b = 1; b <= 8; ++b)
      for (int s = 1; s <= 16; ++s) {
        const bool note = p.Grid.at(b, 4, s).Color == clNote;
        // Of the four melody notes only the three on odd steps survive; box 8, step 16 is dropped.
        EXPECT_EQ(note, IsMelodyStep(b, s) && s % 2 == 1) << b << " " << s;
        EXPECT_EQ(p.Grid.at(b, 2, s).Color, clEmptyEven);
      }
  }
}
