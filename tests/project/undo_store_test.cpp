// The undo history: snapshots written after edits, walked back and forth, kept apart per folder.
#include "project/project_messages.h"
#include "project/undo_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "project/undo_files.h"
#include "edit/box_copy.h"
#include "edit/cast.h"
#include "edit/edit_bracket.h"
#include "edit/transpose.h"
#include "generate/randomize.h"
#include "generate/track_builders.h"
#include "grid/cell_handlers.h"
#include "project_kept.h"
#include "song/random.h"
#include "temp_dir.h"

using namespace qv;

using qvtest::Kept;

namespace {

// One random edit of any kind through the core functions.
void RandomEdit(TProject& song, TAppState& app, TRandom& rng) {
  // Both track numbers are drawn before the switch, so every edit starts with the same two draws
  // whichever case follows. Note tracks begin at 1 and beat tracks at 5.
  TNullEditBracket bracket;
  const int note = 1 + rng.Random(kNoteTracks);
  const int beat = 5 + rng.Random(kBeatTracks);
  switch (rng.Random(12)) {
    case 0:
      CellClick(song, app, bracket, rng.Random(kCells));
      break;
    case 1:
      CellDblClick(song, bracket, rng.Random(kCells));
      break;
    case 2:
      Randomize(song, note, rng);
      break;
    case 3:
      Randomize(song, beat, rng);
      break;
    case 4:
      // With draws from 0 to 24 the shift runs from -12 to 12, and a draw of 12 moves nothing.
      TransposeTrack(song, note, rng.Random(25) - 12);
      break;
    case 5:
      // The two box numbers are drawn independently and can be equal, so an edit need not change
      // the song.
      CopyBox(song, 1 + rng.Random(kTracks), 1 + rng.Random(kBoxes), 1 + rng.Random(kBoxes));
      break;
    case 6:
      RootChange(song, note, rng.Random(97), rng);
      break;
    case 7:
      Create(song, note, rng);
      break;
    case 8:
      CreateChordTrack(song, rng.Random(2) == 1, rng);
      break;
    case 9:
      CreateBassTrack(song, rng.Random(2) == 1, rng);
      break;
    case 10:
      // Draws of 0 to 225 give a tempo from 15 to 240. This case sets fields directly instead of
      // calling an edit function.
      song.BPMWhole = 15 + rng.Random(226);
      song.Beat(beat).DrumIndex = rng.Random(47);
      song.Channels[rng.Random(kChannels)].Instr = rng.Random(128);
      break;
    default:
      CastWholeBox(song, note, 1 + rng.Random(kBoxes));
      break;
  }
}

}  // namespace

// Keeps a copy of the song for each snapshot written, then walks the whole history back and
// forward and compares every loaded song with its copy. A snapshot that is misnumbered or
// overwritten shows up at the step that loads it.
TEST(UndoStore, LongRandomRunUndoesToTheStartAndRedoesToTheEnd) {
  qvtest::TempDir dir;
  TUndoStore store(dir.path());
  TUndoState undo;
  TAppState app;
  // The fixed seed repeats the same edits on every run, so a failure at a given step can be
  // reproduced.
  TMtRandom rng(20261215);
  TProject song;
  ASSERT_EQ(ProjectMessage(store.WriteFirst(undo, song, TProjDeviceLines{}, TUndoLyrics{})), "");
  // kept[n - 1] holds the state of snapshot n: WriteFirst makes snapshot 1, which goes to index 0.
  // Both sides of the later comparisons pass through Kept, so they have the same form.
  std::vector<TProject> kept{Kept(song)};
  int changes = 0;
  for (int i = 0; i < 400; ++i) {
    RandomEdit(song, app, rng);
    ASSERT_EQ(ProjectMessage(store.WriteNext(undo, song, TProjDeviceLines{}, TUndoLyrics{})), "");
    kept.push_back(Kept(song));
    // Adds 1 when the state differs from the one before it. An edit that changes nothing still
    // gets its snapshot, so this count can stay below 400.
    changes += kept.back() != kept[kept.size() - 2];
  }
  ASSERT_GT(changes, 300);  // the run really edits
  // One first snapshot plus 400 edits makes 401, and the current number sits on the newest.
  ASSERT_EQ(undo.iUndoNrMax, 401);
  ASSERT_EQ(undo.iUndoNr, 401);
  // Takes the song and the new number from the result of Step, and only when the load succeeded.
  // On an error it returns the message and leaves both as they were, which the checks at the two
  // ends of the history rely on.
  const auto walk = [&](int delta) {
    const TUndoLoad step = store.Step(undo, delta, song);
    if (!step.Load.Ok()) return ProjectMessage(step.Load.Error);
    song = step.Load.Project->Song;
    undo.iUndoNr = step.UndoNr;
    return std::string();
  };
  // The first step goes from 401 to 400 and must give kept[399]; the last lands on 1 and gives
  // kept[0], the song before any edit.
  for (int n = 400; n >= 1; --n) {
    ASSERT_EQ(walk(-1), "") << n;
    ASSERT_EQ(undo.iUndoNr, n);
    ASSERT_TRUE(Kept(song) == kept[n - 1]) << "undo to " << n;
  }
  // Snapshot 1 is the oldest, so another undo is refused and the number stays where it is.
  EXPECT_EQ(walk(-1), kUnableToUndo);
  EXPECT_EQ(undo.iUndoNr, 1);
  for (int n = 2; n <= 401; ++n) {
    ASSERT_EQ(walk(+1), "") << n;
    ASSERT_TRUE(Kept(song) == kept[n - 1]) << "redo to " << n;
  }
  // Redo ends at the newest snapshot. Walking has moved only the current number; the maximum is
  // still what the writes left.
  EXPECT_EQ(walk(+1), kUnableToRedo);
  EXPECT_EQ(undo.iUndoNrMax, 401);
}

// A new snapshot is numbered from the newest one, not from the current position, so undone states
// stay in the history. WriteFirst and the three tempos make snapshots 1 to 4; after going back to
// 2, the next write becomes 5 instead of replacing 3.
TEST(UndoStore, NewEditAfterUndoIsWrittenAfterTheNewest) {
  qvtest::TempDir dir;
  TUndoStore store(dir.path());
  TUndoState undo;
  TProject song;
  ASSERT_EQ(ProjectMessage(store.WriteFirst(undo, song, {}, {})), "");
  for (int bpm : {100, 110, 120}) {
    song.BPMWhole = bpm;
    ASSERT_EQ(ProjectMessage(store.WriteNext(undo, song, {}, {})), "");
  }
  undo.iUndoNr = 2;  // two undos
  song.BPMWhole = 200;
  ASSERT_EQ(ProjectMessage(store.WriteNext(undo, song, {}, {})), "");
  EXPECT_EQ(undo.iUndoNr, 5);
  EXPECT_EQ(undo.iUndoNrMax, 5);
  EXPECT_EQ(ProjectMessage(store.Step(undo, +1, song).Load.Error), kUnableToRedo);
  // One step back from 5 loads 4, whose tempo is 120. Had the write gone to 3, the step would have
  // found 100 in snapshot 2.
  const TUndoLoad back = store.Step(undo, -1, song);
  ASSERT_TRUE(back.Load.Ok());
  EXPECT_EQ(back.Load.Project->Song.BPMWhole, 120);  // the state before the two undos
}

// Both stores use the same snapshot numbers, so only their folders keep the files apart. The
// tempos (61 and 62 against 171 and 172) show which store a loaded song came from.
TEST(UndoStore, TwoStoresNeverTouchEachOthersSnapshots) {
  qvtest::TempDir dirA, dirB;
  TUndoStore a(dirA.path()), b(dirB.path());
  TUndoState undoA, undoB;
  TProject songA, songB;
  songA.BPMWhole = 61;
  songB.BPMWhole = 171;
  ASSERT_EQ(ProjectMessage(a.WriteFirst(undoA, songA, {}, {})), "");
  ASSERT_EQ(ProjectMessage(b.WriteFirst(undoB, songB, {}, {})), "");
  songA.BPMWhole = 62;
  ASSERT_EQ(ProjectMessage(a.WriteNext(undoA, songA, {}, {})), "");
  songB.BPMWhole = 172;
  ASSERT_EQ(ProjectMessage(b.WriteNext(undoB, songB, {}, {})), "");
  // Clearing A removes its snapshot 1, while B must still be able to load its own snapshot 1.
  a.Clear(undoA);
  EXPECT_FALSE(std::filesystem::exists(a.SnapshotPath(1)));
  const TUndoLoad back = b.Step(undoB, -1, songB);
  ASSERT_TRUE(back.Load.Ok());
  EXPECT_EQ(back.Load.Project->Song.BPMWhole, 171);
}

// The counters may move only when the write succeeds. If a failed write advanced them, undo and
// redo would count a snapshot that cannot be loaded.
TEST(UndoStore, FailedWriteLeavesTheHistoryAsItWas) {
  qvtest::TempDir dir;
  TUndoStore store(dir.path());
  TUndoState undo;
  TProject song;
  ASSERT_EQ(ProjectMessage(store.WriteFirst(undo, song, {}, {})), "");
  // A folder in the way of snapshot 2.
  std::filesystem::create_directory(store.SnapshotPath(2));
  song.BPMWhole = 150;
  EXPECT_NE(ProjectMessage(store.WriteNext(undo, song, {}, {})), "");
  EXPECT_EQ(undo.iUndoNrMax, 1);
  EXPECT_EQ(undo.iUndoNr, 1);
  EXPECT_EQ(ProjectMessage(store.Step(undo, +1, song).Load.Error), kUnableToRedo);
  // With the empty folder gone the same write succeeds and takes number 2, so the failed attempt
  // has not used up a number.
  std::filesystem::remove(store.SnapshotPath(2));
  EXPECT_EQ(ProjectMessage(store.WriteNext(undo, song, {}, {})), "");
  EXPECT_EQ(undo.iUndoNr, 2);
}

TEST(UndoStore, FailedWriteTellsTheRealReason) {
  qvtest::TempDir dir;
  TProject song;
  struct Case {
    std::filesystem::path folder;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "with\rCR", "The file name is not valid"},  // a temp folder whose name holds a CR
      {dir / "absent", "No such file or directory"},
  };
  for (const auto& c : cases) {
    TUndoStore store(c.folder);
    TUndoState undo;
    errno = EAGAIN;  // stale from an earlier call: must not show
    const std::string error = ProjectMessage(store.WriteFirst(undo, song, {}, {}));
    // The message shows a carriage return as a question mark, so the expected path gets the same
    // replacement before the comparison.
    std::string shown = store.SnapshotPath(1).string();
    for (char& ch : shown)
      if (ch == '\r') ch = '?';
    EXPECT_EQ(error, "Cannot create file \"" + shown + "\". " + c.reason) << c.reason;
  }
}

// The first field of TUndoLyrics decides about the text file: with false the line lands beside
// snapshot 1, ended by CR and LF; with true no .txt appears.
TEST(UndoStore, LyricsBesideTheSnapshotAndCleanUpBeyond999) {
  qvtest::TempDir dir;
  TUndoStore store(dir.path());
  TUndoState undo;
  TProject song;
  ASSERT_EQ(ProjectMessage(store.WriteFirst(undo, song, {}, TUndoLyrics{false, {"la la"}})), "");
  const auto txt = std::filesystem::path(UndoSnapshotPath(dir.path().string(), 1, ".txt"));
  EXPECT_EQ(qvtest::ReadFile(txt), "la la\r\n");
  // Raising the maximum by hand makes the next write snapshot 1201 without writing the 1199 in
  // between.
  undo.iUndoNrMax = 1200;  // a long session
  ASSERT_EQ(ProjectMessage(store.WriteNext(undo, song, {}, TUndoLyrics{true, {"timed"}})), "");
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(UndoSnapshotPath(dir.path().string(), 1201, ".txt"))));
  // Clear has to reach four-digit numbers, cope with the gap between 1 and 1201, remove the lyric
  // file as well and set the maximum back to 1.
  store.Clear(undo);
  EXPECT_FALSE(std::filesystem::exists(store.SnapshotPath(1201)));
  EXPECT_FALSE(std::filesystem::exists(txt));
  EXPECT_EQ(undo.iUndoNrMax, 1);
}

TEST(UndoStore, SnapshotWaitsForLoadsClosesAndTheExit) {
  TAppState app;
  app.Undo.WritingUndoProj = false;
  app.Undo.WriteUndoProj = true;
  EXPECT_TRUE(SnapshotWanted(app));
  // The starting state is one where a snapshot is wanted. Each flag is set on a fresh copy of it,
  // so a refusal can come from that flag alone.
  for (bool TAppState::*flag : {&TAppState::WillCloseApp, &TAppState::WillOpenProj, &TAppState::WillCloseProj,
                                &TAppState::ClosingProj}) {
    TAppState busy = app;
    busy.*flag = true;
    EXPECT_FALSE(SnapshotWanted(busy));
  }
  TAppState loading = app;
  loading.Undo.LoadUndoProj = true;
  EXPECT_FALSE(SnapshotWanted(loading));
}

// Deleting snapshots removes exactly the snapshot files of the numbers asked for, and nothing
// else of the folder.
TEST(UndoFiles, DeletingSnapshotsRemovesExactlyTheNumbersAsked) {
  struct Case {
    int first, last;
    std::vector<std::string> gone;
  };
  // Real snapshots are mixed with near misses: a leading zero, another extension, no number and an
  // unrelated file. Undo07 must survive even the range 0 to 999, so a name counts by its exact
  // spelling and not by its numeric value.
  const std::vector<std::string> files = {"Quintavel4Undo0.qvy", "Quintavel4Undo0.txt", "Quintavel4Undo5.qvy",
                                          "Quintavel4Undo999.txt", "Quintavel4Undo1000.qvy", "Quintavel4Undo07.qvy",
                                          "Quintavel4Undo5.bak", "Quintavel4Undo.qvy", "notes.txt"};
  const Case cases[] = {
      {0, 999, {"Quintavel4Undo0.qvy", "Quintavel4Undo0.txt", "Quintavel4Undo5.qvy", "Quintavel4Undo999.txt"}},
      {3, 5, {"Quintavel4Undo5.qvy"}},
      {6, 998, {}},
  };
  // Each case fills a new folder, as the one before may have deleted files. The range includes
  // both ends: 3 to 5 removes Undo5.qvy, while 6 to 998 removes nothing, since 5 and 999 lie just
  // outside.
  for (const Case& c : cases) {
    qvtest::TempDir dir;
    for (const std::string& f : files) qvtest::WriteFile(dir / f, "x");
    qv::DeleteUndoSnapshots(dir.path().string(), c.first, c.last);
    for (const std::string& f : files) {
      const bool gone = std::find(c.gone.begin(), c.gone.end(), f) != c.gone.end();
      EXPECT_EQ(std::filesystem::exists(dir / f), !gone) << f << " after " << c.first << ".." << c.last;
    }
  }
  qv::DeleteUndoSnapshots("/nowhere/at/all", 0, 999);  // a missing folder is no error
}
