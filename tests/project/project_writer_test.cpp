/*
 * Checks how a song and the device choices become the 3032 text lines of a project file, and how
 * that file and the lyrics file beside it reach the disk. The line tests call BuildProjLines in
 * memory and compare chosen line numbers, so they pin the position of each value they name. The
 * save tests run SaveProjectFile in a temporary folder and look at what is left there afterwards.
 * A save refuses bad paths and texts first, then writes the project, then writes or removes the
 * lyrics, and the failure tests hold it to that order.
 */
#include "project/project_messages.h"
#include "project/project_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "project/project_layout.h"
#include "project_fixtures.h"
#include "temp_dir.h"
#include "file_size_limit.h"

using namespace qv;

// The total follows from the layout: 342 lines of settings, 8 boxes of 320 lines (4 note tracks of
// 16 steps at 3 lines, 8 beat tracks of 16 steps at 1 line) and 65 slots of 2 lines. That is 342 +
// 2560 + 130 = 3032.
TEST(ProjectWriter, EmptySongGivesTheFullLayout) {
  const TProject song;
  const TProjLines lines = BuildProjLines(song, TProjDeviceLines(), "");
  ASSERT_EQ(lines.size(), 3032u);
  EXPECT_EQ(lines[0], "Quintavel4ProjectFile");
  // Every note cell writes its background and two empty lines, every beat cell its background.
  EXPECT_EQ(lines[342], "12639424");
  EXPECT_EQ(lines[343], "");
  EXPECT_EQ(lines[344], "");
  EXPECT_EQ(lines[345], "12639424");           // track 1 step 2: still the odd background
  EXPECT_EQ(lines[342 + 3 * 16], "14934229");  // track 2
  // The note cells of the first box take 4 * 16 * 3 = 192 lines, so its beat cells start at 342 +
  // 192 = 534, and the next beat track is just 16 lines further.
  EXPECT_EQ(lines[534], "12639424");           // track 5
  EXPECT_EQ(lines[534 + 16], "14934229");      // track 6
  // No wave file is "0", no audio file and no lyrics are empty lines.
  for (int line = 156; line <= 163; ++line) EXPECT_EQ(lines[line], "0") << line;
  EXPECT_EQ(lines[171], "");
  EXPECT_EQ(lines[172], "");
  // Slots: colour, then caption; slot 1 of a stopped strip is the current one.
  EXPECT_EQ(lines[2902], "255");
  EXPECT_EQ(lines[2903], "1");
  EXPECT_EQ(lines[3030], "10460928");
  EXPECT_EQ(lines[3031], "<");
}

TEST(ProjectWriter, EveryFieldLandsOnItsLine) {
  // Several edits go to the far ends of arrays and grids, such as channel 16, box 8 track 12 step
  // 16 and the last slot, because a wrong start or stride shows there.
  TProject song = qvtest::RichSong(7);
  song.Note(4).Sequence = 3;
  song.Note(4).Density = -17;
  song.Note(4).CastNumber = -9;
  song.Note(4).ManualEntry = true;
  song.Note(1).Chords = true;
  song.Beat(12).DrumIndex = 46;
  song.Beat(9).WavFile = "/w/snare.wav";
  song.Track0.ASyncPos = -4321;
  song.Keyboard.MPitchPos = -8192;
  song.Channels[15].Mod = 16256;
  song.EqPos[9] = 11;
  song.Grid.at(1, 4, 16) = TCell{clNote, "60", "C4"};
  song.Grid.at(1, 5, 1).Color = clBeat;
  song.Grid.at(8, 12, 16).Color = clStop;
  song.Arrangement.Slots[64] = TSlot{clSlotBox, "8"};
  const TProjDeviceLines device = qvtest::RichDevice();
  const TProjLines lines = BuildProjLines(song, device, "/songs/x.txt");
  struct Expect {
    int line;
    std::string text;
  };
  const Expect table[] = {
      {1, "Checked"},
      {2, "0"},
      {4, "Checked"},
      {20, "0"},
      {21, "2"},
      {22, "3"},
      {23, "27"},
      {24, "1"},
      {25, "48000"},
      {26, "24"},
      {27, "2048"},
      {28, "1"},
      {29, "-1"},
      {30, "0"},
      {31, "0"},
      {32, "-4321"},
      {33, std::to_string(song.BPMWhole)},
      {34, std::to_string(song.BPMTenths)},
      {35, std::to_string(song.Channels[0].Instr)},
      {50, std::to_string(song.Channels[15].Instr)},
      {51, "1"},
      {52, "1"},
      {53, "0"},
      {57, "0"},
      {58, std::to_string(song.Keyboard.MVolPos)},
      {59, std::to_string(song.Channels[0].Vol)},
      {75, std::to_string(song.Keyboard.MPanPos)},
      {91, std::to_string(song.Channels[15].Pan)},
      {108, "16256"},
      {109, "-8192"},
      {110, std::to_string(static_cast<std::int32_t>(0xFF123456))},
      {111, std::to_string(song.LyricsFontIndex)},
      {112, std::to_string(song.Track0.VolumePos)},
      {113, std::to_string(song.Note(1).VolumePos)},
      {124, std::to_string(song.Beat(12).VolumePos)},
      {125, "0"},
      {137, "0"},
      {138, std::to_string(song.RecVolPos)},
      {148, "11"},
      {149, std::to_string(song.RepeatCount)},
      {150, std::to_string(song.StopDelay)},
      {151, "0"},
      {155, "0"},
      {156, "0"},
      {158, "0"},
      {160, "/w/snare.wav"},
      {159, "0"},
      {164, std::to_string(song.DrumBalPos)},
      {165, "0"},
      {170, "0"},
      {171, song.Track0.OrigFile},
      {172, "/songs/x.txt"},
      {173, "0"},
      {174, "1"},
      {175, "0"},
      {182, "1"},
      {190, "0"},
      {193, "0"},  // track 1 block
      {194, "0"},
      {195, "1"},
      {200, "2"},  // track 2: muted, channel 2
      {214, "1"},
      {220, "3"},  // track 3: soloed
      {236, "1"},
      {240, "4"},
      {243, "3"},
      {244, "-17"},
      {246, "-9"},
      {253, "0"},  // track 4
      {256, std::to_string(song.Beat(5).DrumIndex)},
      {276, "0"},
      {277, "1"},  // track 7 muted
      {333, "46"},
      {336, "0"},
      {341, "0"},
      {531, "65280"},
      {532, "60"},
      {533, "C4"},
      {534, "16776960"},  // box a: track 4 step 16, track 5 step 1
      {2901, "15780518"},
      {3030, "16776960"},
      {3031, "8"},
  };
  ASSERT_EQ(lines.size(), 3032u);
  for (const auto& e : table) EXPECT_EQ(lines[e.line], e.text) << "line " << e.line;
}

TEST(ProjectWriter, NegativeValuesCarryTheirSign) {
  TProject song;
  song.Note(1).Density = -20;
  song.Note(1).CastNumber = -16;
  song.Note(1).VolumePos = -126;
  song.Keyboard.MModPos = -16256;
  song.Track0.ASyncPos = -50000;
  const TProjLines lines = BuildProjLines(song, TProjDeviceLines(), "");
  EXPECT_EQ(lines[185], "-20");
  EXPECT_EQ(lines[187], "-16");
  EXPECT_EQ(lines[113], "-126");
  EXPECT_EQ(lines[92], "-16256");
  EXPECT_EQ(lines[32], "-50000");
}

TEST(ProjectWriter, MidiInputLinesAreCopiedFromThePropertiesImage) {
  TLines prop(180, "0");
  prop[1] = "Checked";
  prop[20] = "Checked";
  prop[21] = "5";
  TProjDeviceLines device;
  CopyMidiInLines(prop, device);
  EXPECT_EQ(device.MidiIn[0], "Checked");
  EXPECT_EQ(device.MidiIn[19], "Checked");
  EXPECT_EQ(device.MidiIn[1], "0");
}

// GoogleTest builds a new fixture object for each test, so a test may alter the song or fill the
// folder without affecting the next one.
class ProjectSave : public ::testing::Test {
 protected:
  qvtest::TempDir dir;
  TProject song = qvtest::RichSong(3);
};

TEST_F(ProjectSave, WritesCrLfLinesAndTheLyricsBeside) {
  const auto file = dir / "song.qvy";
  const TSaveResult saved =
      SaveProjectFile(file, song, TProjDeviceLines(), {false, {"la la", "", "\xC3\xA9"}});
  ASSERT_TRUE(saved.Ok) << ProjectMessage(saved.Error);
  EXPECT_EQ(saved.TxtFileName, (dir / "song.txt").string());
  const std::string text = qvtest::ReadFile(file);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(SplitLines(text).size(), 3032u);
  EXPECT_EQ(SplitLines(text)[172], (dir / "song.txt").string());
  EXPECT_EQ(qvtest::ReadFile(dir / "song.txt"), "la la\r\n\r\n\xC3\xA9\r\n");
}

TEST_F(ProjectSave, NoLyricsRemovesTheOldLyricsFile) {
  struct Case {
    bool playAKar;
    TLines memo;
  };
  // An empty memo and a memo shown while playAKar is set both count as having no lyrics, so even
  // the non-empty second memo must not be saved.
  const Case cases[] = {{false, {}}, {true, {"timed lyrics"}}};
  for (const auto& c : cases) {
    qvtest::WriteFile(dir / "song.txt", "old\r\n");
    const TSaveResult saved =
        SaveProjectFile(dir / "song.qvy", song, TProjDeviceLines(), {c.playAKar, c.memo});
    ASSERT_TRUE(saved.Ok);
    EXPECT_EQ(saved.TxtFileName, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "song.txt"));
    EXPECT_EQ(SplitLines(qvtest::ReadFile(dir / "song.qvy"))[172], "");
  }
}

TEST_F(ProjectSave, FailedSaveLeavesOldProjectAndLyricsWhole) {
  qvtest::WriteFile(dir / "song.qvy", "old project\r\n");
  qvtest::WriteFile(dir / "song.txt", "old lyrics\r\n");
  TSaveResult saved;
  {
    // 3032 lines with two-byte endings need at least 6064 bytes, so a limit of 4096 makes the
    // project write fail. The inner block ends the limit object before the checks run.
    qvtest::TFileSizeLimit limit(4096);
    saved = SaveProjectFile(dir / "song.qvy", song, TProjDeviceLines(), {false, {}});
  }
  EXPECT_FALSE(saved.Ok);
  EXPECT_NE(ProjectMessage(saved.Error).find("song.qvy"), std::string::npos) << ProjectMessage(saved.Error);
  EXPECT_EQ(qvtest::ReadFile(dir / "song.qvy"), "old project\r\n");
  EXPECT_EQ(qvtest::ReadFile(dir / "song.txt"), "old lyrics\r\n");                   // not removed either
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no temporary left
}

TEST_F(ProjectSave, FailedLyricsWriteIsReportedAndKeepsTheOldLyrics) {
  qvtest::WriteFile(dir / "song.txt", "old lyrics\r\n");
  // 20000 lines of 21 characters plus a line break make 460000 bytes. The 200000 limit lies
  // between that and the project's size, so the project is saved and the lyrics write alone fails.
  const TLines memo(20000, "a long line of lyrics");  // larger than the project
  TSaveResult saved;
  {
    qvtest::TFileSizeLimit limit(200000);
    saved = SaveProjectFile(dir / "song.qvy", song, TProjDeviceLines(), {false, memo});
  }
  EXPECT_FALSE(saved.Ok);
  EXPECT_NE(ProjectMessage(saved.Error).find("song.txt"), std::string::npos) << ProjectMessage(saved.Error);
  EXPECT_EQ(SplitLines(qvtest::ReadFile(dir / "song.qvy")).size(), 3032u);  // the project came first
  EXPECT_EQ(qvtest::ReadFile(dir / "song.txt"), "old lyrics\r\n");
}

TEST_F(ProjectSave, SaveIntoAMissingFolderFails) {
  const TSaveResult saved = SaveProjectFile(dir / "none" / "song.qvy", song, TProjDeviceLines(), {false, {}});
  EXPECT_FALSE(saved.Ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST_F(ProjectSave, PathWithLineBreakIsRefused) {
  // The third name is built with an explicit length of 7, because the constructor without one
  // would stop at the zero byte and leave just "a". The message shows a question mark in place of
  // the control character.
  for (const std::string& name :
       {std::string("a\nb.qvy"), std::string("a\rb.qvy"), std::string("a\0b.qvy", 7)}) {
    const TSaveResult saved = SaveProjectFile(dir.path() / name, song, TProjDeviceLines(), {false, {"x"}});
    EXPECT_FALSE(saved.Ok);
    EXPECT_NE(ProjectMessage(saved.Error).find("a?b.qvy\". The file name is not valid."), std::string::npos) << ProjectMessage(saved.Error);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The lyrics of song.txt would be saved as song.txt too, onto the project itself. The save is
// refused as a whole, so the old content stays.
TEST_F(ProjectSave, LyricsNeverOverwriteAProjectNamedTxt) {
  qvtest::WriteFile(dir / "song.txt", "old\r\n");
  const TSaveResult saved = SaveProjectFile(dir / "song.txt", song, TProjDeviceLines(), {false, {"words"}});
  EXPECT_FALSE(saved.Ok);
  EXPECT_EQ(qvtest::ReadFile(dir / "song.txt"), "old\r\n");
}

TEST_F(ProjectSave, TextWithALineBreakIsRefusedBeforeAnythingIsWritten) {
  // The file gives each value one line, so a break inside a wave name would push every later value
  // off its line.
  song.Beat(5).WavFile = "/w/a\nb.wav";
  const TSaveResult saved = SaveProjectFile(dir / "song.qvy", song, TProjDeviceLines(), {false, {"x"}});
  EXPECT_FALSE(saved.Ok);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The live settings hold list indexes but the project stores the values themselves: index 4
// becomes 192000, bits index 0 becomes 8 and buffer index 2 becomes 2048.
TEST(ProjectWriter, DeviceLinesTakeTheRecordingFormatAsValues) {
  TPropSettings live;
  live.SampleRateIndex = 4;
  live.BitsIndex = 0;
  live.BufferIndex = 2;
  live.KeyboardChannel = 10;
  TLines prop(180, "0");
  prop[2] = "Checked";
  const TProjDeviceLines device = MakeProjDeviceLines(prop, live);
  EXPECT_EQ(device.SampleRate, 192000);
  EXPECT_EQ(device.Bits, 8);
  EXPECT_EQ(device.BufSize, 2048);
  EXPECT_EQ(device.KeyboardChannel, 10);
  EXPECT_EQ(device.MidiIn[1], "Checked");
}
