/*
 * Checks how notes get into grid cells and how cells are emptied again. EnterNotes gives one note
 * to all Selected cells of the note tracks, storing colour, caption and hint in the cell and the
 * track's key index in its Keys list. The clearing functions work on a single cell, a box, a track
 * or the whole grid, and differ in whether they touch colour, text or both. They restore the
 * background of the track's parity and ignore positions outside the grid.
 */
#include "grid/cell_content.h"

#include <gtest/gtest.h>

#include "grid/cell_handlers.h"
#include "grid/cell_math.h"
#include "recording_bracket.h"

using namespace qv;

namespace {

// GoogleTest builds a new fixture for each test, so project and bracket start fresh. Cell returns
// a reference into the grid, so assigning to it changes the project.
class NoteEntry : public ::testing::Test {
 protected:
  TProject project;
  TRecordingBracket bracket;
  TCell& Cell(int box, int track, int step) { return project.Grid.at(box, track, step); }
};

}  // namespace

TEST_F(NoteEntry, OnlySelectedNoteCellsTakeTheNote) {
  project.Note(1).KeyIndex = 0;
  project.Note(2).KeyIndex = 1;
  project.Note(4).KeyIndex = 1;
  Cell(1, 1, 1).Color = clSelected;                  // a1
  Cell(3, 2, 4) = TCell{clSelected, "40", "E2"};     // c20, an old note to replace
  Cell(8, 4, 16).Color = clSelected;                 // h64
  Cell(2, 1, 5) = TCell{clNote, "50", "D3"};         // keeps its note
  Cell(2, 3, 6) = TCell{clStop, "51", "D3# / E3b"};  // keeps its caption and hint
  Cell(5, 2, 2).Color = clEmptyEven;
  Cell(6, 5, 1).Color = clSelected;  // beat track: never a note
  // This cell already holds a note and is not Selected, so its item must keep the 1 even though
  // track 1 now has key index 0.
  project.Note(1).Keys[StepItem(2, 5)] = 1;

  const std::vector<int> entered = EnterNotes(project, bracket, 60);

  // The list holds the changed cells in ascending index order, so the comparison fixes the order
  // as well as the set.
  EXPECT_EQ(entered, (std::vector<int>{CellIndex(1, 1, 1), CellIndex(3, 2, 4), CellIndex(8, 4, 16)}));
  for (const TCell* c : {&Cell(1, 1, 1), &Cell(3, 2, 4), &Cell(8, 4, 16)}) {
    EXPECT_EQ(c->Color, clNote);
    EXPECT_EQ(c->Caption, "60");
    EXPECT_EQ(c->Hint, "C4");
  }
  EXPECT_EQ(project.Note(1).Keys[0], 0);
  // Box 3, step 4 is item 2 * 16 + 3 = 35, which takes key index 1 from track 2.
  EXPECT_EQ(project.Note(2).Keys[35], 1);
  EXPECT_EQ(project.Note(4).Keys[127], 1);
  // Nothing else moved: other items of the lists, other cells.
  int ones = 0;
  for (int t = 1; t <= kNoteTracks; ++t)
    for (int k : project.Note(t).Keys) ones += k;
  EXPECT_EQ(ones, 3);  // items 35 and 127 and the untouched item of track 1, box 2, step 5
  EXPECT_EQ(Cell(2, 1, 5).Caption, "50");
  EXPECT_EQ(Cell(2, 3, 6).Color, clStop);
  EXPECT_EQ(Cell(2, 3, 6).Caption, "51");
  EXPECT_EQ(Cell(5, 2, 2).Color, clEmptyEven);
  EXPECT_EQ(Cell(6, 5, 1).Color, clSelected);
  EXPECT_TRUE(Cell(6, 5, 1).Caption.empty());
  // One Begin and End pair encloses the whole entry, not one pair for each of the three cells.
  EXPECT_EQ(bracket.log, "Begin;End;");
  EXPECT_FALSE(bracket.lockedInside);
}

TEST_F(NoteEntry, NoSelectedCellChangesNothing) {
  // A full copy made before the call, as there is no other record of the earlier colours and keys.
  const TProject before = project;
  EXPECT_TRUE(EnterNotes(project, bracket, 62).empty());
  for (int m = 0; m < kCells; ++m) ASSERT_EQ(project.Grid[m].Color, before.Grid[m].Color);
  for (int t = 1; t <= kNoteTracks; ++t) EXPECT_EQ(project.Note(t).Keys, before.Note(t).Keys);
}

TEST_F(NoteEntry, CaptionAndHintOfEdgeNotes) {
  struct Case {
    int note;
    const char* caption;
    const char* hint;
  };
  // Names start at note 12, C0, so 5 gets a caption but an empty hint. The number 128 is still
  // accepted, one past G9.
  const Case cases[] = {
      {60, "60", "C4"}, {13, "13", "C0# / D0b"}, {128, "128", "G9# / A9b"}, {5, "5", ""}, {127, "127", "G9"}};
  for (const Case& c : cases) {
    const int m = CellIndex(2, 3, 9);
    // Old text is put back for each case, so the empty hint of note 5 shows that the hint is
    // overwritten and not just left alone.
    project.Grid[m] = TCell{clSelected, "99", "old"};
    EXPECT_TRUE(SetCellNote(project, m, c.note));
    EXPECT_EQ(project.Grid[m].Color, clNote);
    EXPECT_EQ(project.Grid[m].Caption, c.caption);
    EXPECT_EQ(project.Grid[m].Hint, c.hint);
  }
}

TEST_F(NoteEntry, KeptKeyOutlivesALaterKeyChange) {
  project.Note(2).KeyIndex = 1;
  const int m = CellIndex(3, 2, 4);
  project.Grid[m].Color = clSelected;
  ASSERT_TRUE(SetCellNote(project, m, 64));
  // Keys records the key index at the moment of entry. Switching the track to another key
  // afterwards must not rewrite notes already there.
  project.Note(2).KeyIndex = 0;
  EXPECT_EQ(project.Note(2).Keys[35], 1);
}

TEST_F(NoteEntry, BadIndicesAndNotesChangeNothing) {
  // With every cell Selected, a refusal can come only from the index or the note. The first two
  // indices lie outside 0 to 1535; the other three are cells of beat tracks.
  for (int m = 0; m < kCells; ++m) project.Grid[m].Color = clSelected;
  for (int m : {-1, 1536, 64, 191, CellIndex(8, 12, 16)}) EXPECT_FALSE(SetCellNote(project, m, 60)) << m;
  EXPECT_FALSE(SetCellNote(project, 0, 256));
  EXPECT_FALSE(SetCellNote(project, 0, -1));
  EXPECT_EQ(project.Grid[0].Color, clSelected);
  EXPECT_EQ(project.Grid[64].Color, clSelected);
}

TEST(CellClearing, OneCellToItsOwnBackground) {
  struct Case {
    int masknr;
    TCell before;
    TColor after;
  };
  // Odd tracks return to clEmptyOdd and even ones to clEmptyEven: index 16 is the first cell of
  // track 2. The fourth case starts with an Empty colour of the wrong parity, so a cell that looks
  // empty must still be rewritten.
  const Case cases[] = {
      {0, {clNote, "60", "C4"}, clEmptyOdd},
      {16, {clSelected, "61", "C4# / D4b"}, clEmptyEven},
      {CellIndex(3, 3, 3), {clStop, "62", "D4"}, clEmptyOdd},
      {CellIndex(1, 1, 2), {clEmptyEven, "", ""}, clEmptyOdd},  // the other parity's colour
      {64, {clBeat, "", ""}, clEmptyOdd},
      {1535, {clStop, "", ""}, clEmptyEven},
  };
  for (const Case& c : cases) {
    TProject p;
    p.Note(1).Keys[0] = 1;
    p.Grid[c.masknr] = c.before;
    ResetColorTxtHint(p.Grid, c.masknr);
    EXPECT_EQ(p.Grid[c.masknr].Color, c.after) << c.masknr;
    EXPECT_TRUE(p.Grid[c.masknr].Caption.empty());
    EXPECT_TRUE(p.Grid[c.masknr].Hint.empty());
    // Clearing a cell leaves the Keys list alone; the function is given only the grid.
    EXPECT_EQ(p.Note(1).Keys[0], 1);
  }
  TCellGrid grid;
  grid[5].Color = clNote;
  for (int m : {-1, 1536}) ResetColorTxtHint(grid, m);
  EXPECT_EQ(grid[5].Color, clNote);
}

TEST(CellClearing, TextOfOneTrackOnly) {
  TCellGrid grid;
  for (int t = 1; t <= kNoteTracks; ++t)
    for (int b = 1; b <= kBoxes; ++b)
      for (int s = 1; s <= kSteps; ++s) grid.at(b, t, s) = TCell{clSelected, "60", "C4"};
  // Track 0 does not exist and 5 is a beat track, so both calls must leave the text as it was.
  for (int bad : {0, 5}) ResetTextHint(grid, bad);
  EXPECT_EQ(grid.at(1, 1, 1).Caption, "60");
  ResetTextHint(grid, 2);
  for (int m = 0; m < kCells; ++m) {
    const int t = CellTrack(m);
    // Beat cells were given no text above, so the check for text would fail on them without this
    // skip.
    if (t > kNoteTracks) continue;
    EXPECT_EQ(grid[m].Color, clSelected);
    EXPECT_EQ(grid[m].Caption.empty(), t == 2) << m;
    EXPECT_EQ(grid[m].Hint.empty(), t == 2) << m;
  }
}

TEST(CellClearing, BoxTrackDivideAndAll) {
  // Each clearing function needs a full grid of its own, otherwise cells emptied by the previous
  // one would hide what this one does.
  auto filled = [] {
    TCellGrid g;
    for (int m = 0; m < kCells; ++m) g[m] = IsNoteCell(m) ? TCell{clNote, "60", "C4"} : TCell{clBeat, "", ""};
    return g;
  };
  auto full = [](int m) { return IsNoteCell(m) ? clNote : clBeat; };
  TCellGrid grid = filled();
  ClearBox(grid, 7, 3);
  for (int m = 0; m < kCells; ++m) {
    const bool inBox = CellTrack(m) == 7 && CellBox(m) == 3;
    EXPECT_EQ(grid[m].Color, inBox ? clEmptyOdd : full(m)) << m;
  }
  grid = filled();
  ResetTrCellColor(grid, 7);
  for (int m = 0; m < kCells; ++m) EXPECT_EQ(grid[m].Color, CellTrack(m) == 7 ? clEmptyOdd : full(m)) << m;
  grid = filled();
  DivTrCellColor(grid, 4);
  for (int m = 0; m < kCells; ++m) {
    // Steps 2, 4 and so on up to 16 lose colour and text, while the odd steps keep both.
    const bool cleared = CellTrack(m) == 4 && CellStep(m) % 2 == 0;
    EXPECT_EQ(grid[m].Color, cleared ? clEmptyEven : full(m)) << m;
    EXPECT_EQ(grid[m].Caption.empty(), cleared || !IsNoteCell(m)) << m;
  }
  grid = filled();
  // Tracks run from 1 to 12 and boxes from 1 to 8, so these calls and the one for box 9 must do
  // nothing.
  for (int bad : {0, 13}) ResetTrCellColor(grid, bad);
  ClearBox(grid, 1, 9);
  EXPECT_EQ(grid[0].Color, clNote);
  ClearAllCells(grid);
  EXPECT_EQ(grid[0].Color, clEmptyOdd);
  EXPECT_EQ(grid[1535].Color, clEmptyEven);
  EXPECT_TRUE(grid[0].Caption.empty());
}

TEST(StopSelections, OnlySelectedCellsOfNoteTracksReturnToEmpty) {
  TProject p;
  p.Grid.at(1, 1, 1) = TCell{clSelected, "60", "C4"};  // the cursor over an old note
  p.Grid.at(1, 1, 2) = TCell{clNote, "61", "C4# / D4b"};
  p.Grid.at(1, 1, 3).Color = clStop;
  // One Selected cell at the far end of each note track shows that the last box and step are
  // reached.
  for (int t = 1; t <= kNoteTracks; ++t) p.Grid.at(8, t, 16).Color = clSelected;
  p.Grid.at(2, 6, 1).Color = clSelected;  // a foreign colour on a beat track stays

  const std::vector<int> changed = ClearSelectionsAtStop(p);

  EXPECT_EQ(changed, (std::vector<int>{0, CellIndex(8, 1, 16), CellIndex(8, 2, 16), CellIndex(8, 3, 16),
                                       CellIndex(8, 4, 16)}));
  EXPECT_EQ(p.Grid.at(1, 1, 1).Color, clEmptyOdd);
  // Only the colour returns to the background; the old note's caption and hint stay in the cell,
  // unlike with ResetColorTxtHint.
  EXPECT_EQ(p.Grid.at(1, 1, 1).Caption, "60");
  EXPECT_EQ(p.Grid.at(1, 1, 1).Hint, "C4");
  EXPECT_EQ(p.Grid.at(1, 1, 2).Color, clNote);
  EXPECT_EQ(p.Grid.at(1, 1, 3).Color, clStop);
  EXPECT_EQ(p.Grid.at(8, 2, 16).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(8, 4, 16).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(8, 3, 16).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(2, 6, 1).Color, clSelected);
  // Track 1 has no Selected cells left after the first pass, so a second one reports nothing.
  // Track 5 is a beat track and reports nothing either.
  EXPECT_TRUE(ResetTRYellow(p.Grid, 1).empty());
  EXPECT_TRUE(ResetTRYellow(p.Grid, 5).empty());
}
