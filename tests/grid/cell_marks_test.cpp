/*
 * Checks how a cell's colour is read as a mark, how a click moves it to the next mark, and how the
 * used and changed flags follow from the whole grid. The same colour can mean different things on
 * note tracks (1 to 4) and beat tracks (5 to 12), so most tables pair a colour with a track or an
 * index. Each test builds its own grid and state, and the last one pins down the index arithmetic
 * the others rely on.
 */
#include "grid/cell_marks.h"

#include <gtest/gtest.h>

#include "grid/cell_math.h"
#include "song/song_types.h"

using namespace qv;

namespace {
constexpr TColor kForeign = 0x123456;  // no mark at all, as a damaged file may bring
}

TEST(CellMarks, ColourReadByKindOfTrack) {
  struct Case {
    int track;
    TColor color;
    CellMark mark;
  };
  // A colour counts only on its own kind of track: clBeat on track 1 and clNote on track 12 both
  // read as Empty, while clStop is valid on both kinds.
  const Case cases[] = {
      {1, clEmptyOdd, CellMark::Empty},  {1, clSelected, CellMark::Selected},
      {1, clNote, CellMark::Note},       {1, clStop, CellMark::Stop},
      {1, clBeat, CellMark::Empty},      {1, clEmptyEven, CellMark::Empty},
      {4, kForeign, CellMark::Empty},    {4, clNote, CellMark::Note},
      {5, clBeat, CellMark::Beat},       {5, clStop, CellMark::Stop},
      {5, clSelected, CellMark::Empty},  {12, clNote, CellMark::Empty},
      {12, clEmptyOdd, CellMark::Empty}, {8, kForeign, CellMark::Empty},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkOf(c.color, c.track), c.mark) << c.track << " " << c.color;
  // The background depends on the parity of the track, so clearing a cell needs the track number
  // as well as the mark.
  EXPECT_EQ(MarkColor(CellMark::Empty, 2), clEmptyEven);
  EXPECT_EQ(MarkColor(CellMark::Empty, 7), clEmptyOdd);
}

TEST(CellMarks, ClickToggleTable) {
  struct Case {
    int track;
    TColor before;
    TColor after;
  };
  // A note track goes from Empty or Stop to Selected, and from Selected or Note to Stop. A beat
  // track alternates Beat and Stop, and a colour it does not know is treated as Empty, so the
  // first click gives Beat.
  const Case cases[] = {
      // note tracks
      {1, clEmptyOdd, clSelected},
      {1, clSelected, clStop},
      {1, clNote, clStop},
      {1, clStop, clSelected},
      {2, clEmptyEven, clSelected},
      {3, clBeat, clSelected},
      {4, kForeign, clSelected},
      {1, clEmptyEven, clSelected},  // the other parity's background counts as Empty
      // beat tracks
      {5, clEmptyOdd, clBeat},
      {6, clEmptyEven, clBeat},
      {5, clBeat, clStop},
      {12, clStop, clBeat},
      {9, clSelected, clBeat},
      {10, clNote, clBeat},
      {11, kForeign, clBeat},
      {7, clEmptyEven, clBeat},
  };
  for (const Case& c : cases) {
    // A fresh grid for each row keeps one toggle from becoming the start of the next.
    TCellGrid grid;
    TAppState app;
    const int m = CellIndex(3, c.track, 5);
    grid[m].Color = c.before;
    SetCellColor(grid, app, m);
    EXPECT_EQ(grid[m].Color, c.after) << "track " << c.track << " before " << c.before;
  }
}

TEST(CellMarks, RepeatedClicksCycleAndKeepTheNote) {
  TCellGrid grid;
  TAppState app;
  const int note = CellIndex(1, 1, 1);
  grid[note] = TCell{clNote, "60", "C4"};
  // The green of clNote does not come back by clicking: after the first Stop the cell alternates
  // Selected and Stop. Caption and Hint survive each step, so the note's data outlasts its colour.
  const TColor noteCycle[] = {clStop, clSelected, clStop, clSelected};
  for (TColor expected : noteCycle) {
    SetCellColor(grid, app, note);
    EXPECT_EQ(grid[note].Color, expected);
    EXPECT_EQ(grid[note].Caption, "60");
    EXPECT_EQ(grid[note].Hint, "C4");
  }
  const int beat = CellIndex(1, 5, 1);
  const TColor beatCycle[] = {clBeat, clStop, clBeat, clStop};
  for (TColor expected : beatCycle) {
    SetCellColor(grid, app, beat);
    EXPECT_EQ(grid[beat].Color, expected);
  }
}

TEST(CellMarks, TrackKindFollowsTheIndexAtBoxEdges) {
  // Each box holds 12 tracks of 16 steps, 192 cells. Index 63 is the last step of track 4 and 64
  // the first of track 5; 191 ends box 1, and 192 is back on track 1, in box 2.
  const std::pair<int, TColor> cases[] = {{0, clSelected}, {63, clSelected},  {64, clBeat},
                                          {191, clBeat},   {192, clSelected}, {1535, clBeat}};
  for (auto [m, expected] : cases) {
    TCellGrid grid;
    TAppState app;
    SetCellColor(grid, app, m);
    EXPECT_EQ(grid[m].Color, expected) << m;
  }
}

TEST(CellMarks, IndexOutOfRangeChangesNoCellButRecomputesFlags) {
  // The valid range is 0 to 1535, so these are the nearest indices outside it on either side.
  for (int m : {-1, 1536}) {
    TCellGrid grid;
    const TCellGrid before = grid;
    TAppState app;
    // Both flags start true, so finding them false afterwards proves they were recomputed from the
    // empty grid and not just left alone.
    app.CellUsed = true;
    app.ProjChange = true;
    SetCellColor(grid, app, m);
    for (int i = 0; i < kCells; ++i) ASSERT_EQ(grid[i].Color, before[i].Color) << i;
    EXPECT_FALSE(app.CellUsed);
    EXPECT_FALSE(app.ProjChange);
  }
}

TEST(CellMarks, ToggleWritesProjChangeBothWays) {
  TCellGrid grid;
  TAppState app;
  const int m = CellIndex(2, 3, 7);
  SetCellColor(grid, app, m);  // Selected
  EXPECT_TRUE(app.CellUsed);
  EXPECT_TRUE(app.ProjChange);
  SetCellColor(grid, app, m);  // Stop
  EXPECT_FALSE(app.CellUsed);
  EXPECT_FALSE(app.ProjChange);

  app.Files.sTxtFileName = "/songs/a.txt";
  SetCellColor(grid, app, m);
  // The two clicks go to Selected and back to Stop. No used cell is left, and it is the text file
  // name that keeps ProjChange true.
  SetCellColor(grid, app, m);
  EXPECT_FALSE(app.CellUsed);
  EXPECT_TRUE(app.ProjChange);
  app.Files.sTxtFileName.clear();
  app.Files.sOrigFile = "/songs/a.wav";
  SetCellColor(grid, app, m);
  EXPECT_TRUE(app.ProjChange);
}

TEST(UsedCellCheck, EveryMarkAndForeignColour) {
  struct Case {
    int masknr;
    TColor color;
    bool used;
  };
  // Used means Selected or Note on a note track, or Beat on a beat track. Indices 0 and 1535 make
  // sure the scan reaches both ends, and CellIndex(4, 4, 16) and CellIndex(4, 5, 1) are the
  // neighbours 639 and 640 on either side of the track border.
  const Case cases[] = {
      {0, clSelected, true},
      {0, clNote, true},
      {0, clStop, false},
      {0, clBeat, false},
      {0, kForeign, false},
      {0, clEmptyEven, false},
      {1535, clBeat, true},
      {1535, clStop, false},
      {1535, clSelected, false},
      {1535, clNote, false},
      {1535, kForeign, false},
      {CellIndex(4, 4, 16), clNote, true},
      {CellIndex(4, 5, 1), clBeat, true},
      {CellIndex(4, 5, 1), clNote, false},
  };
  for (const Case& c : cases) {
    TCellGrid grid;
    grid[c.masknr].Color = c.color;
    EXPECT_EQ(CheckCells(grid), c.used) << c.masknr << " " << c.color;
  }
}

TEST(UsedCellCheck, StopsEverywhereAreUnusedAndTheFlagIsResetEachTime) {
  TCellGrid grid;
  EXPECT_FALSE(CheckCells(grid));
  for (int m = 0; m < kCells; ++m) grid[m].Color = clStop;
  EXPECT_FALSE(CheckCells(grid));

  TAppState app;
  // Index 700 is box 4, track 8, step 13, a beat track, so clBeat counts there.
  grid[700].Color = clBeat;
  UpdateCellUsed(grid, app);
  EXPECT_TRUE(app.CellUsed);
  grid[700].Color = clStop;
  UpdateCellUsed(grid, app);
  EXPECT_FALSE(app.CellUsed);
  EXPECT_FALSE(app.ProjChange);
}

TEST(CellNumbering, NamesItemsAndBoxIndices) {
  const std::pair<int, const char*> names[] = {{0, "a1"},   {15, "a16"},   {16, "a17"},   {191, "a192"},
                                               {192, "b1"}, {935, "e168"}, {1535, "h192"}};
  for (auto [m, name] : names) EXPECT_EQ(CellName(m), name) << m;
  // (3 - 1) * 192 + (2 - 1) * 16 + (4 - 1) = 403. The step item leaves the track out: 2 * 16 + 3 =
  // 35. The box index counts tracks: 2 * 12 + 1 = 25.
  EXPECT_EQ(CellIndex(3, 2, 4), 403);
  EXPECT_EQ(CellStepItem(403), 35);
  EXPECT_EQ(BoxIndex(3, 2), 25);
  EXPECT_TRUE(IsNoteCell(63));
  EXPECT_TRUE(IsBeatCell(64));
  EXPECT_FALSE(IsNoteCell(-1));
  EXPECT_FALSE(IsBeatCell(1536));
}
