/*
 * Checks the properties file that keeps the user's settings between runs, as one value per line.
 * LoadPropFile turns a path into lines plus flags saying whether to ask the first-run questions,
 * and ReadPropSettings turns lines into settings within their ranges. BuildPropLines and
 * SavePropFile go the other way. The tests separate three outcomes of a load: a valid file is used
 * as it is, a damaged one is replaced by the defaults, and one that cannot be read is left in
 * place while the defaults serve in memory.
 */
#include "project/prop_file.h"

#include <gtest/gtest.h>

#include "special_files.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// The default image, line by line, as a user's first run gets it.
TEST(PropFile, DefaultImageMatchesTheTable) {
  const TPropLines lines = DefaultPropLines();
  ASSERT_EQ(lines.size(), std::size_t(kPropFileLines));
  struct Range { int first, last; const char* value; };
  const Range expected[] = {
      {0, 0, "Quintavel4PropFile"}, {1, 20, "0"},   {21, 23, "0"},   {24, 24, "1"},
      {25, 27, "1"},                {28, 29, "0"},  {30, 30, "1"},   {31, 32, "0"},
      {33, 33, "90"},               {34, 34, "0"},  {51, 57, "0"},   {58, 58, "-126"},
      {59, 74, "126"},              {75, 91, "63"}, {92, 109, "0"},  {110, 110, "8388608"},
      {111, 111, "6"},              {112, 112, "2000"}, {113, 124, "-126"}, {125, 137, "0"},
      {138, 138, "2000"},           {139, 148, "30"}, {149, 149, "0"}, {150, 150, "1"},
      {151, 163, "0"},              {164, 164, "63"}, {165, 179, "0"},
      {kPropLatencyLine, kPropLatencyLine, "0"},
  };
  for (const auto& r : expected)
    for (int i = r.first; i <= r.last; ++i) EXPECT_EQ(lines[i], r.value) << "line " << i;
  const int programs[16] = {38, 25, 0, 38, 32, 40, 48, 56, 64, 0, 72, 80, 88, 96, 104, 112};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(lines[35 + c], std::to_string(programs[c])) << "line " << 35 + c;
}

TEST(PropFile, InvalidFilesAreDeletedAndReplacedByDefaults) {
  TPropLines valid = DefaultPropLines();
  // A value that differs from the default lets the test tell defaults from lines taken out of the
  // damaged file.
  valid[21] = "1";
  // Resizing to 179 drops the tail of the image, which leaves one line less than the shortest file
  // the loader accepts.
  auto withLines = [&](int count) {
    TPropLines l = valid;
    l.resize(count, "0");
    return JoinLines(l);
  };
  TPropLines blankMagic = valid;
  // The first line is compared exactly, so one trailing blank is enough to make the file invalid.
  blankMagic[0] = "Quintavel4PropFile ";
  TPropLines badNumber = valid;
  badNumber[59] = "loud";
  const std::pair<const char*, std::string> cases[] = {
      {"179 lines", withLines(179)},
      {"magic with trailing blank", JoinLines(blankMagic)},
      {"non-numeric value", JoinLines(badNumber)},
      {"empty file", ""},
  };
  for (const auto& [what, text] : cases) {
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    qvtest::WriteFile(file, text);
    const TPropLoad load = LoadPropFile(file);
    EXPECT_EQ(load.Lines, DefaultPropLines()) << what;
    EXPECT_TRUE(load.ChooseProp) << what;
    EXPECT_TRUE(load.LoadDemo) << what;
    EXPECT_FALSE(std::filesystem::exists(file)) << what << ": the damaged file is removed";
  }
}

TEST(PropFile, ValidFileIsKeptAndAskedNothing) {
  qvtest::TempDir dir;
  const auto file = dir / "Quintavel4Properties";
  TPropLines lines = DefaultPropLines();
  // The default on this line is 1, so getting 5 back proves that the file was read and not
  // replaced.
  lines[24] = "5";
  qvtest::WriteFile(file, JoinLines(lines));
  const TPropLoad load = LoadPropFile(file);
  EXPECT_EQ(load.Lines, lines);
  EXPECT_FALSE(load.ChooseProp);
  EXPECT_FALSE(load.LoadDemo);
}

// The output latency's line follows the 180 of older files and the sync choices: an older file is valid and reads
// Automatic; a file with more lines than the program writes is valid too (later programs add
// lines); a value the program does not offer reads Automatic and keeps the file.
TEST(PropFile, TheOutputLatencyLineFollowsTheOlderLines) {
  const struct {
    const char* what;
    int lines;
    const char* latency;  // nullptr: the file ends before the line
    unsigned read;
  } cases[] = {
      {"an older file of 180 lines", 180, nullptr, 0},
      {"a file that ends after the sync choices", kPropLatencyLine, nullptr, 0},
      {"Automatic", kPropFileLines, "0", 0},
      {"a fixed choice", kPropFileLines, "1024", 1024},
      {"a fixed choice before later lines", kPropFileLines + 5, "256", 256},
      {"not a number", kPropFileLines, "fast", 0},
      {"a number not offered", kPropFileLines, "300", 0},
      {"a negative number", kPropFileLines, "-512", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPropLines lines = DefaultPropLines();
    lines.resize(c.lines, "0");
    // Rows without a latency value have been cut before this index, so writing to it would go past
    // the end of the vector.
    if (c.latency) lines[kPropLatencyLine] = c.latency;
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    qvtest::WriteFile(file, JoinLines(lines));
    const TPropLoad load = LoadPropFile(file);
    EXPECT_FALSE(load.ChooseProp);
    // The loader hands back as many lines as the file holds, neither padding a short file nor
    // cutting a long one, so reading the settings has to cope with a missing latency line.
    EXPECT_EQ(load.Lines, lines) << "the file is kept as it is";
    EXPECT_EQ(ReadPropSettings(load.Lines).OutputLatency, c.read);
  }
  TPropSettings chosen;
  chosen.OutputLatency = 2048;
  EXPECT_EQ(ReadPropSettings(BuildPropLines(chosen)).OutputLatency, 2048u) << "written and read back";
}

TEST(PropFile, MissingFileGivesDefaultsInMemoryOnly) {
  qvtest::TempDir dir;
  const auto file = dir / "Quintavel4Properties";
  const TPropLoad load = LoadPropFile(file);
  EXPECT_TRUE(load.ChooseProp);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PropFile, WriterKeepsConstantsWhateverTheControlsHold) {
  TPropSettings s;
  s.BPMWhole = 120;
  s.BPMTenths = 5;
  s.Velocity = true;
  s.ChSelect = true;
  s.RepeatCount = 4;
  s.StopDelay = 9;
  s.Maximized = true;
  s.RecDevice = -1;
  const TPropLines lines = BuildPropLines(s);
  EXPECT_EQ(lines[33], "90");
  EXPECT_EQ(lines[34], "0");
  EXPECT_EQ(lines[51], "0");
  EXPECT_EQ(lines[52], "0");
  EXPECT_EQ(lines[149], "0");
  EXPECT_EQ(lines[150], "1");
  EXPECT_EQ(lines[164], "63");
  EXPECT_EQ(lines[31], "1");
  EXPECT_EQ(lines[29], "-1");
}

// Each number the controls hold is written on its own line and read back from it unchanged:
// one distinct value per row, so a row that lands on another's line fails by name.
TEST(PropFile, EveryNumberTravelsOnItsOwnLine) {
  struct Row {
    const char* name;
    int line;
    int value;
    // Each lambda captures nothing, so it converts to this plain function pointer. It returns a
    // reference, which lets the same row set the field before writing and fetch it after reading.
    int& (*field)(TPropSettings&);
  };
  const Row rows[] = {
      {"MidiOut", 21, 3, [](TPropSettings& s) -> int& { return s.MidiOut; }},
      {"Group", 22, 4, [](TPropSettings& s) -> int& { return s.Group; }},
      {"Instr", 23, 5, [](TPropSettings& s) -> int& { return s.Instr; }},
      {"KeyboardChannel", 24, 7, [](TPropSettings& s) -> int& { return s.KeyboardChannel; }},
      {"SampleRateIndex", 25, 3, [](TPropSettings& s) -> int& { return s.SampleRateIndex; }},
      {"BitsIndex", 26, 2, [](TPropSettings& s) -> int& { return s.BitsIndex; }},
      {"BufferIndex", 27, 0, [](TPropSettings& s) -> int& { return s.BufferIndex; }},
      {"PlayDevice", 28, 6, [](TPropSettings& s) -> int& { return s.PlayDevice; }},
      {"RecDevice", 29, -1, [](TPropSettings& s) -> int& { return s.RecDevice; }},
      {"RecFileType", 30, 2, [](TPropSettings& s) -> int& { return s.RecFileType; }},
      {"ASyncPos", 32, -4321, [](TPropSettings& s) -> int& { return s.ASyncPos; }},
      {"Channels[0].Instr", 35, 11, [](TPropSettings& s) -> int& { return s.Channels[0].Instr; }},
      {"Channels[15].Instr", 50, 12, [](TPropSettings& s) -> int& { return s.Channels[15].Instr; }},
      {"MVolPos", 58, -17, [](TPropSettings& s) -> int& { return s.MVolPos; }},
      {"Channels[0].Vol", 59, 13, [](TPropSettings& s) -> int& { return s.Channels[0].Vol; }},
      {"Channels[15].Vol", 74, 14, [](TPropSettings& s) -> int& { return s.Channels[15].Vol; }},
      {"MPanPos", 75, 18, [](TPropSettings& s) -> int& { return s.MPanPos; }},
      {"Channels[0].Pan", 76, 15, [](TPropSettings& s) -> int& { return s.Channels[0].Pan; }},
      {"Channels[15].Pan", 91, 16, [](TPropSettings& s) -> int& { return s.Channels[15].Pan; }},
      {"MModPos", 92, -19, [](TPropSettings& s) -> int& { return s.MModPos; }},
      {"Channels[0].Mod", 93, 1700, [](TPropSettings& s) -> int& { return s.Channels[0].Mod; }},
      {"Channels[15].Mod", 108, 1800, [](TPropSettings& s) -> int& { return s.Channels[15].Mod; }},
      {"LyricsFontIndex", 111, 3, [](TPropSettings& s) -> int& { return s.LyricsFontIndex; }},
      {"Vol0Pos", 112, 1234, [](TPropSettings& s) -> int& { return s.Vol0Pos; }},
      {"TrackVolPos[0]", 113, -21, [](TPropSettings& s) -> int& { return s.TrackVolPos[0]; }},
      {"TrackVolPos[11]", 124, -22, [](TPropSettings& s) -> int& { return s.TrackVolPos[11]; }},
      {"RecVolPos", 138, 4321, [](TPropSettings& s) -> int& { return s.RecVolPos; }},
      {"EqPos[0]", 139, 23, [](TPropSettings& s) -> int& { return s.EqPos[0]; }},
      {"EqPos[9]", 148, 24, [](TPropSettings& s) -> int& { return s.EqPos[9]; }},
  };
  TPropSettings s;
  // Values in the rows have to lie inside the range of their control, because reading clamps them
  // and the comparison with the row would then fail.
  for (const Row& r : rows) r.field(s) = r.value;
  const TPropLines lines = BuildPropLines(s);
  TPropSettings back = ReadPropSettings(lines);
  for (const Row& r : rows) {
    EXPECT_EQ(lines[r.line], std::to_string(r.value)) << r.name;
    EXPECT_EQ(r.field(back), r.value) << r.name;
  }
  // Nothing else moved: every other line is the default image's.
  TPropLines others = DefaultPropLines();
  // The written lines are copied over a default image at the rows' positions. Equality then means
  // that fields without a row produce exactly the default text, including those on lines past the
  // last row.
  for (const Row& r : rows) others[r.line] = lines[r.line];
  EXPECT_EQ(lines, others);
}

// Device i is written to line i + 1. A list shorter than 20 leaves the remaining lines at "0", so
// three devices with the middle one unticked give Checked, 0, Checked and then zeros.
TEST(PropFile, MidiInputTicksKeepTheFirstTwentyDevices) {
  TPropSettings three;
  three.MidiInTicked = {true, false, true};
  TPropLines lines = BuildPropLines(three);
  EXPECT_EQ(lines[1], "Checked");
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[3], "Checked");
  for (int i = 4; i <= 20; ++i) EXPECT_EQ(lines[i], "0");

  TPropSettings many;
  many.MidiInTicked.assign(25, true);
  lines = BuildPropLines(many);
  EXPECT_EQ(lines.size(), std::size_t(kPropFileLines));
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(lines[i], "Checked");
  EXPECT_EQ(lines[21], "0") << "device 21 does not overwrite the MIDI output line";
}

TEST(PropFile, OnlyExactCheckedTicksAnInput) {
  TPropLines lines = DefaultPropLines();
  lines[1] = "Checked";
  lines[2] = "checked";
  lines[3] = "Checked ";
  const TPropSettings s = ReadPropSettings(lines);
  EXPECT_TRUE(s.MidiInTicked[0]);
  EXPECT_FALSE(s.MidiInTicked[1]);
  EXPECT_FALSE(s.MidiInTicked[2]);
}

// A number outside its range is moved to the nearest limit instead of making the file invalid:
// channel 40 becomes 16, volume 500 becomes 126, track volume 7 becomes 0 and equalizer -3 becomes
// 0. The tempo line is read as well, with 999 becoming 240, although the writer puts a fixed value
// there.
TEST(PropFile, ReadValuesAreClampedToTheirControls) {
  TPropLines lines = DefaultPropLines();
  lines[24] = "40";
  lines[59] = "500";
  lines[113] = "7";
  lines[139] = "-3";
  lines[33] = "999";
  const TPropSettings s = ReadPropSettings(lines);
  EXPECT_EQ(s.KeyboardChannel, 16);
  EXPECT_EQ(s.Channels[0].Vol, 126);
  EXPECT_EQ(s.TrackVolPos[0], 0);
  EXPECT_EQ(s.EqPos[0], 0);
  EXPECT_EQ(s.BPMWhole, 240);
}

TEST(PropFile, RoundTripThroughTheFile) {
  qvtest::TempDir dir;
  const auto file = dir / "Quintavel4Properties";
  TPropSettings s;
  s.MidiOut = 2;
  s.Channels[4].Pan = 10;
  s.EqPos[9] = 40;
  ASSERT_TRUE(SavePropFile(file, BuildPropLines(s)));
  const std::string text = qvtest::ReadFile(file);
  // The magic text has 18 characters, so 20 takes in the line break and checks that it is CR LF.
  EXPECT_EQ(text.substr(0, 20), "Quintavel4PropFile\r\n");
  const TPropLoad load = LoadPropFile(file);
  EXPECT_FALSE(load.ChooseProp);
  const TPropSettings back = ReadPropSettings(load.Lines);
  EXPECT_EQ(back.MidiOut, 2);
  EXPECT_EQ(back.Channels[4].Pan, 10);
  EXPECT_EQ(back.EqPos[9], 40);
}

// The call reports success although nothing is written, so a true result does not prove that the
// file exists.
TEST(PropFile, SaveIntoMissingFolderIsASilentNoOp) {
  qvtest::TempDir dir;
  EXPECT_TRUE(SavePropFile(dir / "absent" / "Quintavel4Properties", DefaultPropLines()));
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace

namespace {

using qvtest::ESpecialFile;

// What the loader must do with each special or damaged file at the properties path.
TEST(PropFile, SpecialFilesAreKeptOrReplacedNeverWaitedOn) {
  struct Expect {
    ESpecialFile kind;
    bool kept;  // left as it is, defaults without questions; else replaced, first-run questions
    const char* reason;
  };
  // A path that is not a readable regular file is left alone and its reason reported. A file that
  // can be read but holds bad content counts as damaged, so it makes way for the defaults and
  // brings up the first-run questions.
  const Expect table[] = {
      {ESpecialFile::Fifo, true, "Not a regular file"},
      {ESpecialFile::Directory, true, "Not a regular file"},
      {ESpecialFile::SymlinkLoop, true, "Too many levels of symbolic links"},
      {ESpecialFile::Empty, false, ""},
      {ESpecialFile::Huge, false, ""},  // invalid, and moved aside as ".bad"
      {ESpecialFile::Binary, false, ""},
  };
  for (const auto& row : table) {
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    qvtest::MakeSpecialFile(row.kind, file);
    TPropLoad load;
    // Opening a pipe for reading blocks until someone opens it for writing, so without the
    // watchdog a wrong loader would hang the whole test run instead of failing.
    qvtest::WithWatchdog(
        std::string("loading a properties file: ") + qvtest::SpecialFiles()[static_cast<int>(row.kind)].Name,
        [&] { load = LoadPropFile(file); });
    const char* name = qvtest::SpecialFiles()[static_cast<int>(row.kind)].Name;
    EXPECT_EQ(load.Kept, row.kept) << name;
    EXPECT_EQ(load.ReadError, row.reason) << name;
    EXPECT_EQ(load.Lines, DefaultPropLines()) << name;
    EXPECT_EQ(load.ChooseProp, !row.kept) << name;
    EXPECT_EQ(load.LoadDemo, !row.kept) << name;
    std::error_code ec;
    // symlink_status looks at the link itself. Following it, as a plain exists call does, would
    // end in an error for the looping link instead of finding it.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file, ec)), row.kept) << name;
    // Of the replaced files just the huge one is set aside under a new name; the empty and the
    // binary one leave no copy.
    const bool asideWanted = row.kind == ESpecialFile::Huge;
    EXPECT_EQ(std::filesystem::exists(dir / "Quintavel4Properties.bad"), asideWanted) << name;
    EXPECT_EQ(load.MovedTo, asideWanted ? (dir / "Quintavel4Properties.bad").string() : "") << name;
  }
}

// Running as root, permissions cannot make a file unreadable: the read error comes through
// the reader instead.
TEST(PropFile, UnreadableFileIsLeftAsItIs) {
  for (const char* reason : {"Permission denied", "Input/output error"}) {
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    qvtest::WriteFile(file, "my settings\r\n");
    // The injected reader fills in the failure and returns an empty optional, which is how a
    // reader reports that it got no lines. The loader must then leave the file on disk untouched
    // and skip the first-run questions.
    const TPropLoad load = LoadPropFile(file, [&](const std::filesystem::path&, TReadFailure* failure) {
      *failure = {EReadFailure::System, reason};
      return std::optional<TLines>();
    });
    EXPECT_TRUE(load.Kept) << reason;
    EXPECT_EQ(load.ReadError, reason);
    EXPECT_FALSE(load.ChooseProp || load.LoadDemo) << reason;
    EXPECT_EQ(qvtest::ReadFile(file), "my settings\r\n") << reason;
  }
}

TEST(PropFile, FailedSaveNamesTheReasonAndKeepsTheOldFile) {
  qvtest::TempDir dir;
  const auto file = dir / "Quintavel4Properties";
  ASSERT_TRUE(SavePropFile(file, DefaultPropLines()));
  TPropLines broken = DefaultPropLines();
  // A line break inside a value would shift the lines after it, so the save is refused and the
  // earlier file stays complete.
  broken[5] = "two\nlines";
  std::string reason;
  EXPECT_FALSE(SavePropFile(file, broken, &reason));
  EXPECT_EQ(PropSaveFailedMessage(file, reason),
            "The properties file could not be saved: " + file.string() + " (A line holds a line break)");
  EXPECT_EQ(ReadLines(file), DefaultPropLines());
  // A folder in the way of the rename: the system's reason.
  const auto blocked = dir / "blocked";
  // A directory already has the target name, so the finished file cannot be renamed onto it. The
  // same reason string is passed again, which also shows that a new failure replaces the old text
  // instead of adding to it.
  std::filesystem::create_directories(blocked / "Quintavel4Properties" / "inside");
  EXPECT_FALSE(SavePropFile(blocked / "Quintavel4Properties", DefaultPropLines(), &reason));
  EXPECT_EQ(reason, "Is a directory");
}

}  // namespace
