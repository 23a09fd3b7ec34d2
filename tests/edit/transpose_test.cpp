/*
 * Checks that transposing moves the notes of one track and that results outside 12..127 come back
 * by whole octaves, keeping their pitch name.
 */
#include "edit/transpose.h"

#include <gtest/gtest.h>

#include "edit/note_cells.h"

using namespace qv;

TEST(FoldNote, MovesByOctavesInto12To127) {
  // The fold stops at the first octave inside the range: 140 passes 128 and lands on 116, and -200
  // rises by 18 octaves to 16.
  const std::pair<long long, int> cases[] = {{12, 12},   {127, 127}, {11, 23},   {0, 12},    {-1, 23},
                                             {128, 116}, {139, 127}, {140, 116}, {-200, 16}, {100000, 124}};
  for (auto [in, out] : cases) {
    EXPECT_EQ(FoldNote(in), out) << in;
    EXPECT_EQ(((in - out) % 12), 0) << in;
  }
}

TEST(Transpose, MovesEveryNoteAndNothingElse) {
  TProject p;
  p.Grid.at(1, 1, 1) = TCell{clNote, "62", "D4"};
  p.Grid.at(7, 1, 3) = TCell{clNote, "66", "F4# / G4b"};
  p.Grid.at(7, 1, 4) = TCell{clSelected, "61", "C4# / D4b"};
  // A Note cell whose caption is no number must be left as it is.
  p.Grid.at(7, 1, 5) = TCell{clNote, "x", ""};
  p.Grid.at(1, 2, 1) = TCell{clNote, "62", "D4"};
  p.Note(1).Keys[0] = 1;
  EXPECT_TRUE(TrackHasNotes(p, 1));
  TransposeTrack(p, 1, 3);
  EXPECT_EQ(p.Grid.at(1, 1, 1).Caption, "65");
  EXPECT_EQ(p.Grid.at(1, 1, 1).Hint, "F4");
  EXPECT_EQ(p.Grid.at(7, 1, 3).Caption, "69");
  EXPECT_EQ(p.Grid.at(7, 1, 3).Hint, "A4");
  EXPECT_EQ(p.Grid.at(7, 1, 4).Caption, "61");
  EXPECT_EQ(p.Grid.at(7, 1, 5).Caption, "x");
  EXPECT_EQ(p.Grid.at(1, 2, 1).Caption, "62");
  EXPECT_EQ(p.Note(1).Keys[0], 1);
}

TEST(Transpose, FoldsAtTheRangeEnds) {
  TProject p;
  WriteNoteCell(p.Grid.at(1, 3, 1), 120);
  WriteNoteCell(p.Grid.at(1, 3, 2), 14);
  TransposeTrack(p, 3, 12);
  EXPECT_EQ(p.Grid.at(1, 3, 1).Caption, "120");
  // This move starts from the folded results of the first: 120 + 12 = 132 became 120, and 14
  // became 26. Now 120 - 17 = 103, while 26 - 17 = 9 folds up to 21.
  TransposeTrack(p, 3, -17);
  EXPECT_EQ(p.Grid.at(1, 3, 1).Caption, "103");
  EXPECT_EQ(p.Grid.at(1, 3, 2).Caption, "21");
  EXPECT_EQ(p.Grid.at(1, 3, 2).Hint, "A0");
}

TEST(Transpose, TrackHasNotesCountsNoteCellsOnly) {
  TProject p;
  EXPECT_FALSE(TrackHasNotes(p, 4));
  p.Grid.at(3, 4, 7) = TCell{clStop, "40", "E2"};
  p.Grid.at(3, 4, 8) = TCell{clSelected, "40", "E2"};
  EXPECT_FALSE(TrackHasNotes(p, 4));
  // The colour alone makes a cell a note, even without a caption.
  p.Grid.at(8, 4, 16).Color = clNote;
  EXPECT_TRUE(TrackHasNotes(p, 4));
  EXPECT_FALSE(TrackHasNotes(p, 5));
}
