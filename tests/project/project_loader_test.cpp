/*
 * Checks what a load makes of a project's lines: what it refuses, clamps, skips or changes, and
 * what it keeps of the current song. Many tests build good lines with BuildProjLines, overwrite a
 * few by zero-based line number, give them to LoadProjLines and compare the resulting song. Tests
 * of line ends, text encoding and unreadable files go through ReadProjectFile and a temporary
 * directory. The song passed to a load matters, because the result starts from it. CheckNamedFiles
 * is tested on its own, and it changes the song it is given.
 */
#include "project/project_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "edit/solo_mute.h"
#include "generate/randomize.h"
#include "project/load_steps.h"
#include "project/project_messages.h"
#include "project_fixtures.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// Keeps the order of the errors, so a comparison also checks which fault was found first.
std::vector<std::string> Messages(const std::vector<TProjectError>& errors) {
  std::vector<std::string> words;
  for (const TProjectError& e : errors) words.push_back(ProjectMessage(e));
  return words;
}

// A seed always gives the same lines, so a test may call this again for a fresh, unchanged set
// instead of undoing its edits.
TProjLines RichLines(unsigned seed = 11) {
  const TProject song = qvtest::RichSong(seed);
  return BuildProjLines(song, qvtest::RichDevice(), song.TxtFileName);
}

// A song that differs from every value a file brings, to see what a load leaves alone.
TProject CurrentSong() {
  TProject song = qvtest::RichSong(99);
  // A beat preset must leave both of these values as they are; the preset test starts its expected
  // song from this one.
  song.Note(1).Keys.fill(1);
  song.Arrangement.Rutanr = 7;
  return song;
}

}  // namespace

TEST(ProjectLoader, RoundTripGivesTheSameSong) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const TProject song = qvtest::RichSong(seed);
    const TProjDeviceLines device = qvtest::RichDevice();
    const TProjLines lines = BuildProjLines(song, device, song.TxtFileName);
    // The load starts from an empty song, so whatever equals the saved song below was brought by
    // the lines.
    const TProjLoadResult loaded = LoadProjLines(lines, TProject(), ELoadMode::Open);
    ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
    EXPECT_TRUE(loaded.Project->Song == song) << "seed " << seed;
    EXPECT_EQ(loaded.Project->Device, device);
    // Saved again, the file is the same byte for byte.
    EXPECT_EQ(BuildProjLines(loaded.Project->Song, loaded.Project->Device, loaded.Project->Song.TxtFileName),
              lines);
  }
}

TEST(ProjectLoader, RoundTripThroughTheFile) {
  qvtest::TempDir dir;
  const TProject song = qvtest::RichSong(5);
  ASSERT_TRUE(SaveProjectFile(dir / "a.qvy", song, qvtest::RichDevice(), {false, {"words"}}).Ok);
  const TProjLoadResult loaded = ReadProjectFile(dir / "a.qvy", TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  TProject expected = song;
  // The song named "/songs/lyrics.txt", but it was saved with lyrics of its own. These go to a
  // text file beside the project, and the saved project names that file. The song in memory is not
  // changed, so the expected copy has to be.
  expected.TxtFileName = (dir / "a.txt").string();
  EXPECT_TRUE(loaded.Project->Song == expected);
}

TEST(ProjectLoader, OlderFirstLinesReadInTheSameLayout) {
  const TProjLines lines = RichLines();
  const TProject expected = LoadProjLines(lines, TProject(), ELoadMode::Open).Project->Song;
  for (const char* magic : {"Quintavel2ProjectFile", "Quintavel3ProjectFile"}) {
    TProjLines old = lines;
    // Only the first line differs between the three kinds, so the other lines must give the same
    // song. Saving again writes the newest first line, whichever one was read.
    old[0] = magic;
    const TProjLoadResult loaded = LoadProjLines(old, TProject(), ELoadMode::Open);
    ASSERT_TRUE(loaded.Ok()) << magic;
    EXPECT_TRUE(loaded.Project->Song == expected);
    EXPECT_EQ(BuildProjLines(loaded.Project->Song, TProjDeviceLines(), "")[0], "Quintavel4ProjectFile");
  }
}

TEST(ProjectLoader, BadFilesAreRefusedWithTheirMessage) {
  const TProjLines good = RichLines();
  struct Case {
    const char* what;
    TProjLines lines;
    std::string message;
  };
  // Changes one line in a copy, so each case has a single fault and the good lines stay intact for
  // the next.
  auto with = [&good](int line, std::string text) {
    TProjLines l = good;
    l[static_cast<std::size_t>(line)] = std::move(text);
    return l;
  };
  // The count must be exactly 3,032: one line less or more is refused before it matters what the
  // lines hold, and an empty line counts too.
  TProjLines shorter(good.begin(), good.end() - 1);
  TProjLines longer = good;
  longer.push_back("");
  // A number must fill its whole line. "9O" ends in a letter and is refused rather than read as 9,
  // an empty line is not taken as 0, and 99999999999 is refused rather than clamped because it is
  // beyond 2147483647, the top of a signed 32-bit integer. The message quotes the line as it
  // stands.
  const Case cases[] = {
      {"empty", {}, "Invalid project file!"},
      {"3,031 lines", shorter, "Invalid project file!"},
      {"3,033 lines", longer, "Invalid project file!"},
      {"wrong first line", with(0, "Quintavel5ProjectFile"), "Invalid project file!"},
      {"blank after the magic", with(0, "Quintavel4ProjectFile "), "Invalid project file!"},
      {"first line in lower case", with(0, "quintavel4projectfile"), "Invalid project file!"},
      {"tempo", with(33, "9O"), "'9O' is not a valid integer value"},
      {"channel volume", with(60, ""), "'' is not a valid integer value"},
      {"note root", with(178, "D4"), "'D4' is not a valid integer value"},
      {"note cell colour", with(342, "green"), "'green' is not a valid integer value"},
      {"beat cell colour", with(2901, "1.5"), "'1.5' is not a valid integer value"},
      {"slot colour", with(3030, "x"), "'x' is not a valid integer value"},
      {"out of 32 bits", with(149, "99999999999"), "'99999999999' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    const TProject current = CurrentSong();
    const TProjLoadResult loaded = LoadProjLines(c.lines, current, ELoadMode::Open);
    EXPECT_FALSE(loaded.Ok()) << c.what;
    EXPECT_EQ(ProjectMessage(loaded.Error), c.message) << c.what;
  }
}

TEST(ProjectLoader, FirstMalformedLineInFileOrderNamesTheError) {
  TProjLines lines = RichLines();
  lines[2000] = "late";
  lines[32] = "early";
  lines[33] = "tempo";
  EXPECT_EQ(ProjectMessage(LoadProjLines(lines, TProject(), ELoadMode::Open).Error), "'early' is not a valid integer value");
}

TEST(ProjectLoader, ReadingRefusesBadPathsAndMissingFiles) {
  qvtest::TempDir dir;
  // The file does exist under this name, so the refusal comes from the line break in the name and
  // not from a missing file.
  qvtest::WriteFile(dir / "a\nb.qvy", "");
  EXPECT_FALSE(ReadProjectFile(dir / "a\nb.qvy", TProject(), ELoadMode::Open).Ok());
  const TProjLoadResult missing = ReadProjectFile(dir / "none.qvy", TProject(), ELoadMode::Open);
  EXPECT_FALSE(missing.Ok());
  // Only the file name is looked for here, which leaves the system's wording of the reason open.
  EXPECT_NE(ProjectMessage(missing.Error).find("none.qvy"), std::string::npos);
  qvtest::WriteFile(dir / "empty.qvy", "");
  EXPECT_EQ(ProjectMessage(ReadProjectFile(dir / "empty.qvy", TProject(), ELoadMode::Open).Error), "Invalid project file!");
  // A final line break adds no line; one more empty line makes 3,033.
  const std::string text = JoinLines(RichLines());
  qvtest::WriteFile(dir / "ok.qvy", text);
  EXPECT_TRUE(ReadProjectFile(dir / "ok.qvy", TProject(), ELoadMode::Open).Ok());
  // The text already ends with a line break, so this second one closes an empty line of its own.
  qvtest::WriteFile(dir / "long.qvy", text + "\r\n");
  EXPECT_FALSE(ReadProjectFile(dir / "long.qvy", TProject(), ELoadMode::Open).Ok());
  std::string lf;
  // A line feed alone ends a line as well as a carriage return with a line feed.
  for (const auto& l : RichLines()) lf += l + "\n";
  qvtest::WriteFile(dir / "lf.qvy", lf);
  EXPECT_TRUE(ReadProjectFile(dir / "lf.qvy", TProject(), ELoadMode::Open).Ok());
}

// The open command, undo, beat presets and track import all read through ReadProjectLines.
TEST(ProjectLoader, SpecialFilesAreRefusedWithTheirMessageNeverWaitedOn) {
  using qvtest::ESpecialFile;
  struct Expect {
    ESpecialFile kind;
    const char* reason;  // after 'Cannot open file "<path>". ', or empty for "Invalid project file!"
  };
  const Expect table[] = {
      {ESpecialFile::Fifo, "Not a regular file"},
      {ESpecialFile::Directory, "Not a regular file"},
      {ESpecialFile::SymlinkLoop, "Too many levels of symbolic links"},
      {ESpecialFile::Empty, ""},
      {ESpecialFile::Huge, ""},
      {ESpecialFile::Binary, ""},
  };
  for (const auto& row : table) {
    // The enum value is the index into the table, so both must keep the same order.
    const char* name = qvtest::SpecialFiles()[static_cast<int>(row.kind)].Name;
    // Every kind is made under the same name, so each needs a new directory.
    qvtest::TempDir dir;
    const auto file = dir / "song.qvy";
    qvtest::MakeSpecialFile(row.kind, file);
    TProjLoadResult result;
    // Opening a FIFO for reading normally blocks until somebody opens it for writing. The watchdog
    // is there for a load that waits like that; the result is handed out through the captured
    // variable.
    qvtest::WithWatchdog(std::string("loading a project: ") + name,
                         [&] { result = ReadProjectFile(file, CurrentSong(), ELoadMode::Open); });
    // An empty reason marks the files that can be opened but do not hold a project, and they give
    // the general message without a path.
    const std::string expected = *row.reason ? "Cannot open file \"" + file.string() + "\". " + row.reason
                                             : std::string(kInvalidProjectMessage);
    EXPECT_EQ(ProjectMessage(result.Error), expected) << name;
    EXPECT_FALSE(result.Ok()) << name;
  }
}

TEST(ProjectLoader, OutOfRangeValuesAreClamped) {
  struct Case {
    int line;
    const char* text;
    std::function<int(const TProject&)> field;
    int expected;
  };
  // A number that can be read but is out of range is moved to the nearest limit, and the load goes
  // on; only text that is no number refuses the file. The ranges need not include zero: density
  // runs from -20 to -1, so "0" becomes -1 and "-30" becomes -20.
  const Case cases[] = {
      {32, "70000", [](const TProject& p) { return p.Track0.ASyncPos; }, 50000},
      {33, "5", [](const TProject& p) { return p.BPMWhole; }, 15},
      {33, "300", [](const TProject& p) { return p.BPMWhole; }, 240},
      {34, "-3", [](const TProject& p) { return p.BPMTenths; }, 0},
      {35, "200", [](const TProject& p) { return p.Channels[0].Instr; }, 127},
      {59, "-5", [](const TProject& p) { return p.Channels[0].Vol; }, 0},
      {91, "127", [](const TProject& p) { return p.Channels[15].Pan; }, 126},
      {93, "20000", [](const TProject& p) { return p.Channels[0].Mod; }, 16256},
      {111, "12", [](const TProject& p) { return p.LyricsFontIndex; }, 9},
      {112, "-1", [](const TProject& p) { return p.Track0.VolumePos; }, 0},
      {113, "-200", [](const TProject& p) { return p.Note(1).VolumePos; }, -126},
      {124, "5", [](const TProject& p) { return p.Beat(12).VolumePos; }, 0},
      {139, "41", [](const TProject& p) { return p.EqPos[0]; }, 40},
      {149, "-1", [](const TProject& p) { return p.RepeatCount; }, 0},
      {164, "300", [](const TProject& p) { return p.DrumBalPos; }, 126},
      {178, "97", [](const TProject& p) { return p.Note(1).RootIndex; }, 96},
      {179, "2", [](const TProject& p) { return p.Note(1).KeyIndex; }, 1},
      {183, "2", [](const TProject& p) { return p.Note(1).PickedInterval; }, 5},
      {184, "7", [](const TProject& p) { return p.Note(1).Sequence; }, 5},
      {185, "0", [](const TProject& p) { return p.Note(1).Density; }, -1},
      {186, "30", [](const TProject& p) { return p.Note(1).ScaleWidth; }, 17},
      {187, "-40", [](const TProject& p) { return p.Note(1).CastNumber; }, -16},
      {188, "3", [](const TProject& p) { return p.Note(1).CastMode; }, 2},
      {256, "47", [](const TProject& p) { return p.Beat(5).DrumIndex; }, 46},
      {258, "-30", [](const TProject& p) { return p.Beat(5).Density; }, -20},
  };
  for (const auto& c : cases) {
    // New lines for each case, so an earlier change cannot hide or cause a later result.
    TProjLines lines = RichLines();
    lines[static_cast<std::size_t>(c.line)] = c.text;
    const TProjLoadResult loaded = LoadProjLines(lines, TProject(), ELoadMode::Open);
    ASSERT_TRUE(loaded.Ok()) << c.line;
    EXPECT_EQ(c.field(loaded.Project->Song), c.expected) << "line " << c.line << " = " << c.text;
  }
  // These two values belong to the device and not to the song, so the table's field functions
  // cannot reach them. 17 becomes 16, the last channel counted from 1, and 128 becomes 127.
  TProjLines lines = RichLines();
  lines[24] = "17";
  lines[23] = "128";
  const TProjLoadResult loaded = LoadProjLines(lines, TProject(), ELoadMode::Open);
  EXPECT_EQ(loaded.Project->Device.KeyboardChannel, 16);
  EXPECT_EQ(loaded.Project->Device.Instr, 127);
}

TEST(ProjectLoader, LinesTheLoaderDoesNotReadNeverRefuse) {
  TProjLines lines = RichLines();
  // Where a number is read, "junk" would refuse the whole file, so a load that succeeds shows that
  // none of these lines is read as one.
  for (int line : {21, 25, 30, 53, 58, 75, 92, 109, 125, 151, 165, 177, 181, 190, 259, 341})
    lines[line] = "junk";
  EXPECT_TRUE(LoadProjLines(lines, TProject(), ELoadMode::Open).Ok());
}

TEST(ProjectLoader, NoteCellsAsStoredExceptNoteCellsWithoutANote) {
  TProjLines lines = RichLines();
  // A note cell takes three lines in a row: colour, caption, hint. The first line comes from the
  // box, track and step, all counted from 1.
  auto cellLines = [&lines](int box, int track, int step, std::string colour, std::string caption,
                            std::string hint) {
    const auto n = static_cast<std::size_t>(NoteCellLine(box, track, step));
    lines[n] = std::move(colour);
    lines[n + 1] = std::move(caption);
    lines[n + 2] = std::move(hint);
  };
  // 65280 is 0x00FF00, the colour of a note, and only this colour has its caption checked. The
  // caption must be a whole number from 12 to 128, otherwise the cell is emptied. 65535 (0x00FFFF,
  // a selected cell) and 255 (0x0000FF) keep any caption and hint.
  cellLines(1, 1, 1, "65280", "", "");       // Note without a caption
  cellLines(1, 1, 2, "65280", "129", "x");   // above the MIDI range of names
  cellLines(1, 2, 3, "65280", " 60", "C4");  // a leading blank is no number
  cellLines(1, 2, 4, "65280", "11", "");     // below C0
  cellLines(2, 3, 5, "65280", "128", "G9# / A9b");
  cellLines(2, 3, 6, "65535", "abc", "hint");  // Selected keeps caption and hint
  cellLines(2, 4, 7, "255", "1", "red");       // a colour no mark uses
  cellLines(2, 4, 8, "-1", "", "");
  // A beat cell's line holds only its colour, which is taken as it is: 60 is no mark's colour
  // here, yet it stays.
  lines[BeatCellLine(3, 6, 9)] = "60";
  const TProjLoadResult loaded = LoadProjLines(lines, TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  const TCellGrid& g = loaded.Project->Song.Grid;
  // An emptied cell takes its colour from its track: steps 1 and 2 of track 1 are both odd, steps
  // 3 and 4 of track 2 both even.
  const TCell emptyOdd{clEmptyOdd, "", ""}, emptyEven{clEmptyEven, "", ""};
  EXPECT_EQ(g.at(1, 1, 1), emptyOdd);
  EXPECT_EQ(g.at(1, 1, 2), emptyOdd);
  EXPECT_EQ(g.at(1, 2, 3), emptyEven);
  EXPECT_EQ(g.at(1, 2, 4), emptyEven);
  EXPECT_EQ(g.at(2, 3, 5), (TCell{clNote, "128", "G9# / A9b"}));
  EXPECT_EQ(g.at(2, 3, 6), (TCell{clSelected, "abc", "hint"}));
  EXPECT_EQ(g.at(2, 4, 7), (TCell{0x0000FF, "1", "red"}));
  // The stored -1 is the signed form of the unsigned colour 0xFFFFFFFF, so all 32 bits survive.
  EXPECT_EQ(g.at(2, 4, 8).Color, 0xFFFFFFFFu);
  EXPECT_EQ(g.at(3, 6, 9).Color, 60u);
}

TEST(ProjectLoader, LoadedNotesTakeTheirTracksKeyAndOtherKeysStay) {
  TProject current;
  current.Note(2).Keys.fill(7);  // marks keys the load must not touch
  TProject song;
  song.Note(2).KeyIndex = 0;
  song.Grid.at(3, 2, 5) = TCell{clNote, "62", "D4"};
  const TProjLoadResult loaded =
      LoadProjLines(BuildProjLines(song, TProjDeviceLines(), ""), current, ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok());
  const StepKeys& keys = loaded.Project->Song.Note(2).Keys;
  // Box 3, step 5 is index 2 * 16 + 4 = 36. The loaded note puts its track's key, 0, there.
  // Indexes 0 and 37 have no note in the file, so they keep the 7 of the current song.
  EXPECT_EQ(keys[2 * 16 + 4], 0);
  EXPECT_EQ(keys[0], 7);
  EXPECT_EQ(keys[2 * 16 + 5], 7);
}

TEST(ProjectLoader, SoloAndMuteFollowTheToggleRule) {
  TProject song;
  TProjLines lines = BuildProjLines(song, TProjDeviceLines(), "");
  lines[173] = "1";  // track 0: both pressed
  lines[174] = "1";
  // A track's block begins with its solo line, and the mute line follows. They act like button
  // presses in that order, so the mute releases the solo of its own track.
  lines[NoteBlockStart(1)] = "1";      // track 1 solo ...
  lines[NoteBlockStart(1) + 1] = "1";  // ... and mute: muted, not soloed
  lines[BeatBlockStart(6)] = "1";      // track 6 soloed: the last solo releases the others
  lines[BeatBlockStart(8) + 1] = "1";
  const TProjLoadResult loaded = LoadProjLines(lines, TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok());
  const TProject& p = loaded.Project->Song;
  EXPECT_FALSE(p.Track0.Solo);  // released by track 6's solo
  // Another track's solo releases only the solo of track 0. The mute stays, and on track 0 the two
  // buttons do not exclude each other.
  EXPECT_TRUE(p.Track0.Mute);
  EXPECT_FALSE(p.Note(1).Solo);
  EXPECT_TRUE(p.Note(1).Mute);
  EXPECT_TRUE(p.Beat(6).Solo);
  EXPECT_TRUE(p.Beat(8).Mute);
  // With no other solo, track 0 keeps both buttons down.
  lines[BeatBlockStart(6)] = "0";
  // Track 1 ends up muted either way, but its solo is pressed before its mute and would release
  // track 0 in between. It has to be cleared as well.
  lines[NoteBlockStart(1)] = "0";
  const TProject only0 = LoadProjLines(lines, TProject(), ELoadMode::Open).Project->Song;
  EXPECT_TRUE(only0.Track0.Solo);
  EXPECT_TRUE(only0.Track0.Mute);
}

TEST(ProjectLoader, OpenTurnsManualEntryOffAndKeyboardShowsItsChannel) {
  TProject song = qvtest::RichSong(4);
  // Has to be set by hand, since RichSong leaves it off on every track and the check would then
  // prove nothing.
  song.Note(2).ManualEntry = true;
  TProjDeviceLines device;
  device.KeyboardChannel = 5;
  // Loads in undo mode, which runs the same steps as opening. Channel 5, counted from 1, is
  // Channels[4] below.
  const TProjLoadResult loaded = LoadProjLines(BuildProjLines(song, device, ""), TProject(), ELoadMode::Undo);
  ASSERT_TRUE(loaded.Ok());
  const TProject& p = loaded.Project->Song;
  EXPECT_FALSE(p.Note(2).ManualEntry);
  EXPECT_EQ(p.Keyboard.MVolPos, -song.Channels[4].Vol);
  EXPECT_EQ(p.Keyboard.MPanPos, song.Channels[4].Pan);
  EXPECT_EQ(p.Keyboard.MModPos, -song.Channels[4].Mod);
}

TEST(ProjectLoader, BeatPresetTakesOnlyTheBeatSide) {
  const TProject current = CurrentSong();
  const TProject preset = qvtest::RichSong(21);
  TProjLines lines = BuildProjLines(preset, TProjDeviceLines(), "/x.txt");
  lines[178] = "not read in beat mode";  // note-track lines are skipped, so never refused
  lines[NoteCellLine(1, 1, 2)] = "whatever";
  const TProjLoadResult loaded = LoadProjLines(lines, current, ELoadMode::BeatPreset);
  ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  // Starts from the current song and takes over only what a preset may bring: tempo, drum balance,
  // beat tracks, the colours of beat cells and the slots. Whatever else the load touched would
  // make the final comparison fail.
  TProject expected = current;
  expected.BPMWhole = preset.BPMWhole;
  expected.BPMTenths = preset.BPMTenths;
  expected.DrumBalPos = preset.DrumBalPos;
  expected.BeatTracks = preset.BeatTracks;
  for (int box = 1; box <= kBoxes; ++box)
    for (int t = 5; t <= kTracks; ++t)
      for (int s = 1; s <= kSteps; ++s) expected.Grid.at(box, t, s).Color = preset.Grid.at(box, t, s).Color;
  // Can be copied as they are, because RichSong already gives its slots the colours of a stopped
  // strip.
  expected.Arrangement.Slots = preset.Arrangement.Slots;
  // The current song had track 3 soloed; the preset mutes 7, and no beat track is soloed.
  EXPECT_TRUE(loaded.Project->Song == expected);
}

TEST(ProjectLoader, BeatPresetSoloReleasesANoteTrackSolo) {
  const TProject current = CurrentSong();  // track 3 soloed
  TProject preset;
  // The load does not read the note tracks' solo lines in this mode, but pressing a beat track's
  // solo still acts on the whole song.
  preset.Beat(9).Solo = true;
  const TProjLoadResult loaded =
      LoadProjLines(BuildProjLines(preset, TProjDeviceLines(), ""), current, ELoadMode::BeatPreset);
  ASSERT_TRUE(loaded.Ok());
  EXPECT_FALSE(loaded.Project->Song.Note(3).Solo);
  EXPECT_TRUE(loaded.Project->Song.Beat(9).Solo);
}

TEST(ProjectLoader, SlotsTakeTheirCaptionsAndTheStoppedStripColours) {
  TProject song;
  // The stored colours are wrong on purpose, to show that a load ignores them. The first slot
  // becomes the current one, a "<" caption makes a slot free, and any other caption makes it a
  // box.
  song.Arrangement.Slots[0] = TSlot{clSlotSelected, "3"};
  song.Arrangement.Slots[1] = TSlot{clSlotCurrent, "<"};
  song.Arrangement.Slots[2] = TSlot{0, "9"};
  const TProjLoadResult loaded =
      LoadProjLines(BuildProjLines(song, TProjDeviceLines(), ""), TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok());
  const auto& slots = loaded.Project->Song.Arrangement.Slots;
  EXPECT_EQ(slots[0], (TSlot{clSlotCurrent, "3"}));
  EXPECT_EQ(slots[1], (TSlot{clSlotFree, "<"}));
  EXPECT_EQ(slots[2], (TSlot{clSlotBox, "9"}));
}

TEST(ProjectLoader, Windows1252TextIsReadAsItsCharacters) {
  qvtest::TempDir dir;
  TProjLines lines = RichLines();
  lines[171] = "C:\\Musik\\Caf\xE9 \x80.mp3";  // Windows-1252 bytes, not UTF-8
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  qvtest::WriteFile(dir / "w.qvy", text);
  const TProjLoadResult loaded = ReadProjectFile(dir / "w.qvy", TProject(), ELoadMode::Open);
  ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  // The byte E9 becomes C3 A9 and the byte 80 becomes E2 82 AC, the UTF-8 forms of the same two
  // characters.
  EXPECT_EQ(loaded.Project->Song.Track0.OrigFile, "C:\\Musik\\Caf\xC3\xA9 \xE2\x82\xAC.mp3");
}

TEST(ProjectLoader, NamedFilesAreCheckedInLineOrder) {
  TProject song;
  song.Beat(5).WavFile = "/s/here.wav";
  song.Beat(6).WavFile = "/s/gone.wav";
  // This file counts as present, so the complaint about it is due to its extension alone.
  song.Track0.OrigFile = "/a/music.flac";
  song.TxtFileName = "/t/missing.txt";
  // Stands in for the disk, so the paths need not exist where the test runs.
  auto exists = [](const std::string& p) { return p == "/s/here.wav" || p == "/a/music.flac"; };
  // CheckNamedFiles edits the song it gets, so each check below works on its own copy.
  TProject open = song;
  EXPECT_EQ(Messages(CheckNamedFiles(open, ELoadMode::Open, exists)),
            (std::vector<std::string>{"File gone.wav could not be found!", "Invalid audio file format.",
                                      "Lyrics file could not be found!"}));
  EXPECT_EQ(open.Beat(5).WavFile, "/s/here.wav");
  // Names of sounds that cannot be used are cleared, while the lyrics name is kept even though its
  // file is missing.
  EXPECT_EQ(open.Beat(6).WavFile, "");
  EXPECT_EQ(open.Track0.OrigFile, "");
  EXPECT_EQ(open.TxtFileName, "/t/missing.txt");
  TProject missingAudio = song;
  // The extension is accepted in capitals, so the fault is now the missing file. It is the second
  // error, after the one for gone.wav.
  missingAudio.Track0.OrigFile = "/a/none.MP3";
  EXPECT_EQ(ProjectMessage(CheckNamedFiles(missingAudio, ELoadMode::Open, exists)[1]), "Audio file could not be found!");
  TProject beat = song;
  // A preset brings only beat tracks, so only the missing wave is reported, not the audio or the
  // lyrics.
  EXPECT_EQ(CheckNamedFiles(beat, ELoadMode::BeatPreset, exists).size(), 1u);
  EXPECT_TRUE(IsAudioFileExtension("/x/a.WAVE"));
  EXPECT_TRUE(IsAudioFileExtension("a.Ogg"));
  EXPECT_FALSE(IsAudioFileExtension("a.flac"));
}

TEST(LoadSteps, BeatPresetStepsAreTheBeatSideInOpenOrder) {
  const auto open = LoadSteps(ELoadMode::Open);
  const auto beat = LoadSteps(ELoadMode::BeatPreset);
  EXPECT_EQ(LoadSteps(ELoadMode::Undo), open);
  // The beat steps are a subsequence of the open steps.
  std::size_t i = 0;
  // Moves on in the beat list only when the next expected step turns up. The end is reached only
  // if all beat steps occur among the open steps in the same order.
  for (const auto& step : open)
    if (i < beat.size() && step == beat[i]) ++i;
  EXPECT_EQ(i, beat.size());
  for (const auto& step : beat) {
    EXPECT_NE(step.Kind, ELoadStep::NoteCells);
    EXPECT_NE(step.Kind, ELoadStep::NoteTrack);
    EXPECT_NE(step.Kind, ELoadStep::AudioFile);
    if (step.Kind == ELoadStep::TrackVolume || step.Kind == ELoadStep::Solo) {
      EXPECT_GE(step.Track, 5);
    }
  }
  // Solo before mute before the block, per track; cells box by box, note cells first.
  auto at = [&open](ELoadStep kind, int track) {
    return std::find(open.begin(), open.end(), TLoadStep{kind, track}) - open.begin();
  };
  EXPECT_LT(at(ELoadStep::Solo, 2), at(ELoadStep::Mute, 2));
  EXPECT_LT(at(ELoadStep::Mute, 2), at(ELoadStep::NoteTrack, 2));
  EXPECT_LT(at(ELoadStep::NoteCells, 1), at(ELoadStep::BeatCells, 1));
  EXPECT_LT(at(ELoadStep::BeatCells, 1), at(ELoadStep::NoteCells, 2));
  EXPECT_LT(at(ELoadStep::Tempo, 0), at(ELoadStep::TrackVolume, 0));
  EXPECT_EQ(open.back().Kind, ELoadStep::StopReset);
}

// Songs as the program makes them: Create on every track, WAV beat tracks (whose drum list
// keeps no item), solo and mute, a lyrics file.
TEST(ProjectLoader, CreatedSongsSurviveSaveLoadSaveByteForByte) {
  for (std::uint32_t seed : {1u, 17u, 4242u, 90001u}) {
    TMtRandom rng(seed);
    TProject song;
    // 15 + Random(226) is meant to cover the tempo range 15 to 240; a value outside it would be
    // clamped and saved differently.
    song.BPMWhole = 15 + rng.Random(226);
    song.BPMTenths = rng.Random(10);
    for (int t = 1; t <= kTracks; ++t) {
      if (IsNoteTrack(t)) {
        song.Note(t).Sequence = 1 + rng.Random(5);
        song.Note(t).Chords = rng.Random(2) == 1;
      } else {
        song.Beat(t).Sequence = 1 + rng.Random(5);
      }
      Create(song, t, rng);
    }
    for (int t : {6, 9}) {
      song.Beat(t).WavFile = "/samples/clap " + std::to_string(t) + ".wav";
      // A track that plays a WAV has no drum chosen, written as -1. The load has to keep this
      // value and not lift it to 0, the first drum.
      song.Beat(t).DrumIndex = -1;
    }
    // Both presses may hit the same track, in which case the mute releases the solo again.
    PressSolo(song, 1 + rng.Random(kTracks));
    PressMute(song, 1 + rng.Random(kTracks));
    song.TxtFileName = "/songs/words.txt";
    // Compares lines and not songs, so a failure names the seed and the line that changed.
    const TProjLines first = BuildProjLines(song, TProjDeviceLines(), song.TxtFileName);
    const TProjLoadResult loaded = LoadProjLines(first, TProject(), ELoadMode::Open);
    ASSERT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
    EXPECT_EQ(loaded.Project->Song.Beat(6).DrumIndex, -1) << "seed " << seed;
    const TProjLines second =
        BuildProjLines(loaded.Project->Song, loaded.Project->Device, loaded.Project->Song.TxtFileName);
    // Stops here if the counts differ, as the loop uses one index for both lists.
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
      EXPECT_EQ(second[i], first[i]) << "seed " << seed << ", line " << i;
  }
}

TEST(ProjectLoader, MissingWaveLeavesTheTrackOnItsDefaultDrum) {
  TProject song;
  song.Beat(7).WavFile = "/gone/snare.wav";
  // Without its wave the track would be left with neither a sound file nor a drum, so clearing the
  // name must also bring back a drum. Track 8, whose file is found, keeps its -1.
  song.Beat(7).DrumIndex = -1;
  song.Beat(8).WavFile = "/here/hat.wav";
  song.Beat(8).DrumIndex = -1;
  const auto messages =
      Messages(CheckNamedFiles(song, ELoadMode::Open, [](const std::string& p) { return p == "/here/hat.wav"; }));
  EXPECT_EQ(messages, std::vector<std::string>{"File snare.wav could not be found!"});
  EXPECT_TRUE(song.Beat(7).WavFile.empty());
  EXPECT_EQ(song.Beat(7).DrumIndex, DefaultDrumIndex(7));
  EXPECT_EQ(song.Beat(8).DrumIndex, -1);  // a WAV that is there keeps its track as it was
}
