/*
 * Checks the preset tables, the generated project files and the pattern parser against one
 * another. The pattern texts are parsed here again and compared with what ReadProjectFile gets
 * from the generated files, so a file that no longer matches its text fails. The install test
 * works in temporary directories, and the parser is also fed short texts written in place, both
 * valid and faulty.
 */
#include <gtest/gtest.h>

#include "project/project_messages.h"
#include "project/beat_presets.h"
#include "project/io/demo_install.h"
#include "project/pattern_source.h"
#include "project/project_loader.h"
#include "temp_dir.h"

using namespace qv;

namespace {
const std::filesystem::path kGenerated = QV_GENERATED_DIR;
const std::filesystem::path kSources = QV_PRESET_SOURCE_DIR;

// A fault in the text comes back in Error and does not throw, so callers check Error before they
// use Songs.
TPatternParse ParseSource(const std::string& stem) {
  return ParsePatternSource(qvtest::ReadFile(kSources / (stem + ".txt")));
}
}  // namespace

TEST(BeatPresets, ListsNameTheirItemsAndFiles) {
  struct Case {
    int list;
    int item;
    std::string caption;
    std::string path;
  };
  // Captions number the drum beats on from list to list, while file names may start again: item 8
  // of list 3 is captioned DrumBeat_48 but is the first Trap file, after seven Hip Hop ones.
  const Case cases[] = {
      {0, 1, "BasicBeat_1", "BasicBeats/BasicBeat_1.qvy"},
      {0, 10, "BasicBeat_10", "BasicBeats/BasicBeat_10.qvy"},
      {1, 9, "DrumBeat_9", "DrumBeats/DrumBeat_9.qvy"},
      {1, 20, "DrumBeat_20", "DrumBeats/DrumBeat_20.qvy"},
      {2, 1, "DrumBeat_21", "DrumBeats2/DrumBeat_21.qvy"},
      {2, 20, "DrumBeat_40", "DrumBeats2/DrumBeat_40.qvy"},
      {3, 1, "DrumBeat_41", "HipHopBeats/Hip Hop_1.qvy"},
      {3, 7, "DrumBeat_47", "HipHopBeats/Hip Hop_7.qvy"},
      {3, 8, "DrumBeat_48", "HipHopBeats/Trap_1.qvy"},
      {3, 10, "DrumBeat_50", "HipHopBeats/Trap_3.qvy"},
  };
  for (const auto& c : cases) {
    const auto items = BeatListItems(c.list);
    EXPECT_EQ(items[0], "               None");
    EXPECT_EQ(items[static_cast<std::size_t>(c.item)], c.caption);
    EXPECT_EQ(BeatPresetPath("/app", c.list, c.item), std::filesystem::path("/app") / c.path);
  }
  // Row 0 is the "None" entry, so a list of 20 presets has 21 rows and presets count from 1.
  EXPECT_EQ(BeatListItems(1).size(), 21u);
  EXPECT_EQ(BeatListItems(3).size(), 11u);
  EXPECT_EQ(BeatLists()[2].Label, std::string("Drum beats library 2"));
  EXPECT_EQ(OtherBeatLists(1), (std::array<int, 3>{0, 2, 3}));
}

TEST(BeatPresets, EveryPresetFileIsGeneratedAndLoadsAsItsSourceSays) {
  int presets = 0;
  for (int list = 0; list < kBeatListCount; ++list) {
    // A list's folder name is also the stem of its pattern text.
    const TPatternParse source = ParseSource(BeatLists()[list].Folder);
    ASSERT_EQ(source.Error, "");
    // Must hold before the loop below, which indexes Songs by item - 1.
    ASSERT_EQ(static_cast<int>(source.Songs.size()), BeatLists()[list].Items);
    for (int item = 1; item <= BeatLists()[list].Items; ++item) {
      const auto file = BeatPresetPath(kGenerated, list, item);
      const TProject& expected = source.Songs[static_cast<std::size_t>(item - 1)].Song;
      EXPECT_EQ(source.Songs[static_cast<std::size_t>(item - 1)].Name + ".qvy", file.filename().string());
      TProject current;
      // A note placed in the project that is open before the load. A beat preset replaces the
      // beats only, so this cell must still be there afterwards.
      current.Grid.at(2, 1, 1) = TCell{clNote, "60", "C4"};
      const TProjLoadResult loaded = ReadProjectFile(file, current, ELoadMode::BeatPreset);
      ASSERT_TRUE(loaded.Ok()) << file << ": " << ProjectMessage(loaded.Error);
      const TProject& song = loaded.Project->Song;
      EXPECT_EQ(song.BPM(), expected.BPM()) << file;
      for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(song.Arrangement.Slots[k].Caption, expected.Arrangement.Slots[k].Caption);
      EXPECT_EQ(song.BeatTracks, expected.BeatTracks) << file;
      int beats = 0;
      // Note tracks are skipped, because after this kind of load they come from the current
      // project and not from the file.
      for (int i = 0; i < kCells; ++i)
        if (IsBeatTrack(CellTrack(i))) {
          EXPECT_EQ(song.Grid[i].Color, expected.Grid[i].Color) << file << " cell " << i;
          beats += song.Grid[i].Color == clBeat;
        }
      // More than 32 beats are needed, so an empty grid that matches an empty source does not
      // pass.
      EXPECT_GT(beats, 8 * 4) << file;
      EXPECT_EQ(song.Grid.at(2, 1, 1), current.Grid.at(2, 1, 1));  // the note side stays
      ++presets;
    }
  }
  EXPECT_EQ(presets, 60);  // ten basic beats and fifty drum beats
}

TEST(DemoProject, LoadsWithNotesBeatsAndAnArrangement) {
  const TPatternParse source = ParseSource("QuintavelDemo");
  ASSERT_EQ(source.Error, "");
  ASSERT_EQ(source.Songs.size(), 1u);
  // Open mode takes the notes from the file as well, so the whole grid can be compared, unlike
  // with a beat preset.
  const TProjLoadResult loaded = ReadProjectFile(DemoProjectPath(kGenerated), TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  const TProject& song = loaded.Project->Song;
  const TProject& expected = source.Songs[0].Song;
  EXPECT_EQ(song.Grid, expected.Grid);
  for (int k = 0; k < kSlots; ++k)
    EXPECT_EQ(song.Arrangement.Slots[k].Caption, expected.Arrangement.Slots[k].Caption);
  EXPECT_EQ(song.NoteTracks, expected.NoteTracks);
  // Tracks 1 to 4 are counted by note cells and later ones by beat cells. Only the first eight
  // must hold something.
  for (int t = 1; t <= kTracks; ++t) {
    int used = 0;
    for (int i = 0; i < kCells; ++i)
      used += CellTrack(i) == t && song.Grid[i].Color == (t <= 4 ? clNote : clBeat);
    if (t <= 8) {
      EXPECT_GT(used, 0) << "track " << t;
    }
  }
  EXPECT_TRUE(song.Note(3).Chords);
  // Index 9 is the tenth and last slot in use, and the "<" after it marks the end of the
  // arrangement.
  EXPECT_EQ(song.Arrangement.Slots[9].Caption, "6");
  EXPECT_EQ(song.Arrangement.Slots[10].Caption, "<");
}

// A second install reports success though it leaves the existing file alone. When there is no demo
// to copy, the result is false and no file is left at the target.
TEST(DemoProject, InstallCopiesOnceAndKeepsTheUsersCopy) {
  qvtest::TempDir publicDir;
  ASSERT_TRUE(InstallDemoProject(kGenerated, publicDir.path()));
  const auto installed = DemoProjectPath(publicDir.path());
  EXPECT_EQ(qvtest::ReadFile(installed), qvtest::ReadFile(DemoProjectPath(kGenerated)));
  qvtest::WriteFile(installed, "changed by the user\r\n");
  EXPECT_TRUE(InstallDemoProject(kGenerated, publicDir.path()));
  EXPECT_EQ(qvtest::ReadFile(installed), "changed by the user\r\n");
  qvtest::TempDir empty, other;
  EXPECT_FALSE(InstallDemoProject(empty.path(), other.path()));
  EXPECT_FALSE(std::filesystem::exists(DemoProjectPath(other.path())));
}

TEST(PatternSource, ReadsNotesBeatsAndSettings) {
  // The # in C#4 is a sharp, while the one after the notes starts a comment. Lines before "box 3"
  // hold for the whole song, those after it for that box.
  const TPatternParse parsed = ParsePatternSource(
      "# a comment\n[Hip Hop_9]\ntempo 98.5\narrangement 2 1\ntrack 2 chords=1 root=C#3 program=40\n"
      "36 x...............  ....x...........\n"
      "box 3\n2 C#4 . . . 60 . . . . . . . . . . Bb3  # note names and numbers\n38 ....x.......x...\n");
  ASSERT_EQ(parsed.Error, "");
  ASSERT_EQ(parsed.Songs.size(), 1u);
  const TProject& song = parsed.Songs[0].Song;
  EXPECT_EQ(parsed.Songs[0].Name, "Hip Hop_9");
  EXPECT_EQ(song.BPMWhole, 98);
  EXPECT_EQ(song.BPMTenths, 5);
  EXPECT_EQ(song.Arrangement.Slots[0].Caption, "2");
  EXPECT_EQ(song.Arrangement.Slots[2].Caption, "<");
  EXPECT_TRUE(song.Note(2).Chords);
  // C4 is 60, so C#3 is 49, and the root list starts at note 12: index 37.
  EXPECT_EQ(song.Note(2).RootIndex, 49 - 12);
  EXPECT_EQ(song.Channels[1].Instr, 40);
  // The drum index is the note number less 35: 36 gives 1 and 38 gives 3. Drum lines take the beat
  // tracks in turn, from track 5.
  EXPECT_EQ(song.Beat(5).DrumIndex, 1);
  EXPECT_EQ(song.Beat(6).DrumIndex, 3);
  EXPECT_EQ(song.Grid.at(1, 5, 1).Color, clBeat);
  // Even boxes take the second pattern, whose first beat is at step 5; odd boxes such as 7 take
  // the first, with its beat at step 1.
  EXPECT_EQ(song.Grid.at(2, 5, 5).Color, clBeat);
  EXPECT_EQ(song.Grid.at(7, 5, 1).Color, clBeat);  // two patterns alternate over the eight boxes
  EXPECT_EQ(song.Grid.at(3, 6, 5).Color, clBeat);
  // The drum line under "box 3" must not spill into the next box.
  EXPECT_EQ(song.Grid.at(4, 6, 5).Color, clEmptyEven);
  // Names and numbers end as the same kind of cell: C#4 is stored as 61, and Bb3 in step 16 as 58,
  // two below C4.
  EXPECT_EQ(song.Grid.at(3, 2, 1), (TCell{clNote, "61", "C4# / D4b"}));
  EXPECT_EQ(song.Grid.at(3, 2, 5), (TCell{clNote, "60", "C4"}));
  EXPECT_EQ(song.Grid.at(3, 2, 16).Caption, "58");
}

TEST(PatternSource, FaultsNameTheirLine) {
  // Blank lines count towards the number, as in the third text. The last text has several faulty
  // lines, and the earliest is the one reported.
  const std::pair<const char*, const char*> cases[] = {
      {"tempo 90\n", "line 1"},        {"[A]\n36 x...\n", "line 2"},
      {"[A]\n\n1 C4 . .\n", "line 3"}, {"[A]\nbox 1\n1 C4 . . . . . . . . . . . . . . H4\n", "line 3"},
      {"[A]\ntempo 300\n", "line 2"},  {"[A]\n35 x\n36 x\n37 x\n", "line 2"},
  };
  for (const auto& [text, where] : cases) {
    const TPatternParse parsed = ParsePatternSource(text);
    // The message must begin with the line, so a faulty text that is accepted, with an empty
    // Error, fails here too.
    EXPECT_EQ(parsed.Error.rfind(where, 0), 0u) << text << " -> " << parsed.Error;
  }
}
