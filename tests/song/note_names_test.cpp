/*
 * Checks note names, the instrument lists and a new project's defaults against fixed values,
 * mostly at the edges of each range, where an index off by one shows.
 */
#include "song/note_names.h"

#include <gtest/gtest.h>

#include "song/song_types.h"

using namespace qv;

TEST(NoteNames, NamesByTheRule) {
  const std::pair<int, const char*> cases[] = {
      {12, "C0"}, {13, "C0# / D0b"}, {60, "C4"}, {61, "C4# / D4b"}, {70, "A4# / B4b"},
      {71, "B4"}, {127, "G9"}, {128, "G9# / A9b"}, {11, ""}, {129, ""}};
  for (auto [note, name] : cases) EXPECT_EQ(NoteName(note), name) << note;
}

TEST(NoteNames, ProgramListsEndToEnd) {
  EXPECT_EQ(InstrArray().front(), "Ac.GrandPiano");
  EXPECT_EQ(InstrArray().back(), "Gunshot");
  EXPECT_EQ(InstrumentList()[38], "39 Synth Bass 1");
  EXPECT_EQ(InstrumentList()[127], "128 Gunshot");
  EXPECT_EQ(InstrumentGroups()[15], "121-128 Sound Effects");
}

TEST(SongModel, NewSongDefaults) {
  TProject p;
  EXPECT_EQ(p.Grid.at(1, 1, 1).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(8, 12, 16).Color, clEmptyEven);
  EXPECT_EQ(p.Note(1).RootIndex + 12, 62);
  EXPECT_EQ(p.Note(4).RootIndex + 12, 26);
  // Tracks 5 to 12 start with DrumIndex 0 to 7: for track 5, 0 + 35 = 30 + 5.
  for (int t = 5; t <= 12; ++t) EXPECT_EQ(p.Beat(t).DrumIndex + 35, 30 + t);
  EXPECT_EQ(p.Arrangement.Slots[5].Caption, "6");
  EXPECT_EQ(p.Arrangement.Slots[6].Caption, "<");
  // Arguments count from 1: (2-1)*192 + (3-1)*16 + (4-1) = 227.
  EXPECT_EQ(CellIndex(2, 3, 4), 192 + 32 + 3);
  EXPECT_EQ(CellBox(1535), 8);
  EXPECT_EQ(CellTrack(1535), 12);
  EXPECT_EQ(CellStep(1535), 16);
}
