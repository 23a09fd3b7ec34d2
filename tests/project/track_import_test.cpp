/*
 * Checks that importing one track from another project's lines changes that track and leaves the
 * rest of the current song alone. Each test builds the source lines with BuildProjLines, may
 * damage some of them, and passes them to ImportTrackLines with the current song. The result holds
 * either a new song or an error, and the current song is taken as const, so a failed import cannot
 * leave it half changed.
 */
#include "project/project_messages.h"
#include "project/track_import.h"

#include <gtest/gtest.h>

#include "project_fixtures.h"

using namespace qv;

namespace {

// Copies of one song with every cell of track t taken from another.
bool OnlyTrackChanged(const TProject& before, const TProject& after, int track) {
  // Compares the other tracks' cells and settings, the arrangement, the whole part of the tempo
  // and track 0. Channels are not part of it, so the beat test compares those itself.
  for (int i = 0; i < kCells; ++i)
    if (CellTrack(i) != track && !(before.Grid[i] == after.Grid[i])) return false;
  for (int t = 1; t <= kTracks; ++t) {
    if (t == track) continue;
    if (IsNoteTrack(t) && !(before.Note(t) == after.Note(t))) return false;
    if (IsBeatTrack(t) && !(before.Beat(t) == after.Beat(t))) return false;
  }
  return before.Arrangement == after.Arrangement && before.BPMWhole == after.BPMWhole &&
         before.Track0 == after.Track0;
}

}  // namespace

TEST(TrackImport, NoteTrackBringsItsChannelBlockAndCells) {
  const TProject current = qvtest::RichSong(1);
  TProject source = qvtest::RichSong(2);
  source.Note(2).Mute = false;
  source.Note(3).Solo = false;
  source.Note(2).Solo = true;
  const TProjLines lines = BuildProjLines(source, TProjDeviceLines(), "");
  const TTrackImportResult imported = ImportTrackLines(lines, current, 2);
  ASSERT_TRUE(imported.Ok()) << ProjectMessage(imported.Error);
  const TProject& song = *imported.Song;
  EXPECT_EQ(song.Channels[1], source.Channels[1]);
  EXPECT_EQ(song.Channels[0], current.Channels[0]);
  TNoteTrack expected = source.Note(2);
  // Keys holds one entry per cell, at (box - 1) * kSteps + step - 1. Cells that arrive as notes
  // take the source track's key, while the others keep the current song's entry.
  expected.Keys = song.Note(2).Keys;  // checked below: only the imported notes take the key
  EXPECT_EQ(song.Note(2), expected);
  for (int box = 1; box <= kBoxes; ++box)
    for (int s = 1; s <= kSteps; ++s) {
      EXPECT_EQ(song.Grid.at(box, 2, s), source.Grid.at(box, 2, s));
      const int key = song.Note(2).Keys[(box - 1) * kSteps + s - 1];
      if (source.Grid.at(box, 2, s).Color == clNote) {
        EXPECT_EQ(key, source.Note(2).KeyIndex);
      } else {
        EXPECT_EQ(key, current.Note(2).Keys[(box - 1) * kSteps + s - 1]);
      }
    }
  // Track 2's solo released track 3's.
  EXPECT_FALSE(song.Note(3).Solo);
  // Putting back track 2, its cells, the channels and the released solo must give the current song
  // exactly. This covers every field that the project comparison looks at, not just those named
  // above.
  TProject released = song;
  released.Note(3).Solo = true;
  released.Note(2) = current.Note(2);
  released.Channels = current.Channels;
  for (int box = 1; box <= kBoxes; ++box)
    for (int s = 1; s <= kSteps; ++s) released.Grid.at(box, 2, s) = current.Grid.at(box, 2, s);
  EXPECT_TRUE(released == current);
}

// A beat cell has a colour line but no caption line in the file, so the current caption stays.
// Values beyond their range are pulled in: sequence 7 becomes 5 and volume -200 becomes -126.
TEST(TrackImport, BeatTrackTakesColoursOnlyAndClampsValues) {
  TProject current = qvtest::RichSong(1);
  current.Grid.at(4, 7, 3).Caption = "kept";
  TProject source = qvtest::RichSong(2);
  TProjLines lines = BuildProjLines(source, TProjDeviceLines(), "");
  lines[BeatBlockStart(7) + 3] = "7";  // sequence
  lines[119] = "-200";                 // volume of track 7
  const TTrackImportResult imported = ImportTrackLines(lines, current, 7);
  ASSERT_TRUE(imported.Ok());
  const TProject& song = *imported.Song;
  EXPECT_EQ(song.Beat(7).Sequence, 5);
  EXPECT_EQ(song.Beat(7).VolumePos, -126);
  EXPECT_EQ(song.Beat(7).WavFile, "");
  EXPECT_EQ(song.Grid.at(4, 7, 3).Caption, "kept");
  EXPECT_EQ(song.Grid.at(4, 7, 3).Color, source.Grid.at(4, 7, 3).Color);
  EXPECT_EQ(song.Channels, current.Channels);
  EXPECT_TRUE(OnlyTrackChanged(current, song, 7));
}

TEST(TrackImport, BadFilesChangeNothing) {
  const TProject current = qvtest::RichSong(1);
  TProjLines lines = BuildProjLines(qvtest::RichSong(2), TProjDeviceLines(), "");
  EXPECT_EQ(ProjectMessage(ImportTrackLines({}, current, 1).Error), "Invalid project file!");
  TProjLines wrong = lines;
  wrong[0] = "Quintavel4ProjectFile ";
  EXPECT_EQ(ProjectMessage(ImportTrackLines(wrong, current, 1).Error), "Invalid project file!");
  // The bad number sits in a cell of track 3, so importing track 3 fails while track 2 still comes
  // in from the same lines.
  lines[NoteCellLine(5, 3, 9)] = "oops";
  EXPECT_EQ(ProjectMessage(ImportTrackLines(lines, current, 3).Error), "'oops' is not a valid integer value");
  EXPECT_TRUE(ImportTrackLines(lines, current, 2).Ok());  // another track's lines are not read
}
