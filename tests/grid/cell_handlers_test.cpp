/*
 * Runs the click and double-click handlers and the edit scope against a bracket that logs each
 * Begin and End. The tests compare that log with the cell, the flags and any exception, so it
 * shows where one edit starts and stops.
 */
#include "grid/cell_handlers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "recording_bracket.h"

using namespace qv;

TEST(CellHandlers, ClickTogglesInsideOneBracketWithTheSongUnlockedAround) {
  TProject p;
  TAppState app;
  TRecordingBracket bracket;
  const int m = CellIndex(4, 2, 9);
  CellClick(p, app, bracket, m);
  EXPECT_EQ(p.Grid[m].Color, clSelected);
  EXPECT_TRUE(app.CellUsed);
  EXPECT_TRUE(app.ProjChange);
  EXPECT_EQ(bracket.log, "Begin;End;");
  EXPECT_FALSE(bracket.lockedInside);
}

TEST(CellHandlers, ClickThenDoubleClickLeavesTheCellEmpty) {
  TProject p;
  TAppState app;
  TRecordingBracket bracket;
  const int note = CellIndex(1, 1, 3);
  p.Grid[note] = TCell{clNote, "60", "C4"};
  // Set beforehand so that the check after both handlers can show that neither of them changes it.
  p.Note(1).Keys[2] = 1;
  CellClick(p, app, bracket, note);
  EXPECT_EQ(p.Grid[note].Color, clStop);
  CellDblClick(p, bracket, note);
  EXPECT_EQ(p.Grid[note].Color, clEmptyOdd);
  EXPECT_TRUE(p.Grid[note].Caption.empty());
  EXPECT_TRUE(p.Grid[note].Hint.empty());
  EXPECT_EQ(p.Note(1).Keys[2], 1);
  EXPECT_EQ(bracket.log, "Begin;End;Begin;End;");
  // The double-click leaves the flags to the undo timer.
  EXPECT_FALSE(app.CellUsed);
}

TEST(EditBracket, NestedScopesAreOneEdit) {
  TRecordingBracket bracket;
  {
    // Each handler brackets its own edit when called alone. Inside this scope their brackets are
    // nested, so only the outermost one reaches the log.
    TEditScope outer(bracket);
    TProject p;
    TAppState app;
    CellClick(p, app, bracket, 0);
    CellDblClick(p, bracket, 0);
    EXPECT_EQ(bracket.log, "Begin;");
  }
  EXPECT_EQ(bracket.log, "Begin;End;");
}

TEST(EditBracket, AnEditThatThrowsStillEnds) {
  TRecordingBracket bracket;
  EXPECT_THROW(
      {
        TEditScope scope(bracket);
        throw std::runtime_error("edit failed");
      },
      std::runtime_error);
  EXPECT_EQ(bracket.log, "Begin;End;");
  // The new Begin shows that the unwound scope gave back its nesting level. Otherwise this scope
  // would count as nested and log nothing.
  TEditScope again(bracket);
  EXPECT_EQ(bracket.log, "Begin;End;Begin;");
}

TEST(EditBracket, ABeginThatThrowsOpensNothing) {
  struct TFailingBracket : TRecordingBracket {
    bool fail = true;
    void Begin() override {
      if (fail) throw std::runtime_error("no snapshot");
      TRecordingBracket::Begin();
    }
  } bracket;
  // The constructor throws, so no destructor runs and no End may follow.
  EXPECT_THROW(TEditScope scope(bracket), std::runtime_error);
  EXPECT_EQ(bracket.log, "");
  bracket.fail = false;
  { TEditScope scope(bracket); }
  EXPECT_EQ(bracket.log, "Begin;End;");
}
