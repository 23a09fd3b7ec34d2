/*
 * Checks how a sync choice is kept as extra lines behind the older lines of the properties file.
 * One test sends settings through BuildPropLines, SavePropFile and LoadPropFile, compares the raw
 * lines, then reads them back into settings. The other cuts the default lines to the older length,
 * adds good, bad or surplus tails, and expects each unknown value to fall back without spoiling
 * its neighbours. It ends by loading such a short file from disk.
 */
#include "sync/sync_lines.h"

#include <gtest/gtest.h>

#include "project/prop_file.h"
#include "temp_dir.h"
#include "soundserver/device_choice.h"

using namespace qv;

namespace {

TEST(SyncLines, TheChoicesGoAfterTheOlderFilesLines) {
  const struct {
    const char* what;
    TSyncSettings sync;
    const char* lines[4];
  } cases[] = {
      {"no sync", {}, {"none", "none", "0", "0"}},
      {"MIDI clock in and out", {ESyncLeader::MidiClock, "Drum machine:out 1", true, false},
       {"MIDI clock", "Drum machine:out 1", "1", "0"}},
      {"JACK master", {ESyncLeader::JackTransport, "", false, true}, {"JACK transport", "none", "0", "1"}},
      {"Link", {ESyncLeader::AbletonLink, "", true, true}, {"Ableton Link", "none", "1", "1"}},
      {"an input name the file cannot hold", {ESyncLeader::MidiClock, "a\nb", false, false},
       {"MIDI clock", "none", "0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    TPropSettings s;
    s.Sync = c.sync;
    ASSERT_TRUE(SavePropFile(file, BuildPropLines(s)));
    const TPropLoad load = LoadPropFile(file);
    ASSERT_EQ(load.Lines.size(), std::size_t(kPropFileLines));
    EXPECT_FALSE(load.ChooseProp) << "the longer file is valid";
    // Each row of cases holds four strings, so kSyncLineCount cannot pass 4 unless the rows grow
    // with it. The size ASSERT above keeps the index into load.Lines in range.
    for (int i = 0; i < kSyncLineCount; ++i) EXPECT_EQ(load.Lines[kSyncLeaderLine + i], c.lines[i]) << i;
    TSyncSettings back = c.sync;
    // A name with a line break is written as "none", so the expected name must pass through the
    // same rule before the comparison.
    back.ClockInput = StorableDeviceName(back.ClockInput);
    EXPECT_EQ(ReadPropSettings(load.Lines).Sync, back);
  }
}

TEST(SyncLines, OlderAndDamagedFilesReadAsNoSync) {
  TPropLines old = DefaultPropLines();
  old.resize(kPropLineCount);
  // The tail lands right behind the first kPropLineCount lines: leader, clock input, clock out,
  // JACK master. A tail of one line leaves the other three at their defaults.
  const auto with = [](std::vector<std::string> tail) {
    TPropLines l = DefaultPropLines();
    l.resize(kPropLineCount);
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  const struct {
    const char* what;
    TPropLines lines;
    TSyncSettings expected;
  } cases[] = {
      {"a file of 180 lines", old, {}},
      {"one line more", with({"MIDI clock"}), {ESyncLeader::MidiClock, "", false, false}},
      {"unknown leader and ticks", with({"Quintavel", "none", "yes", "2"}), {}},
      {"a leader's name in another case", with({"midi clock", "x", "1", "1"}), {ESyncLeader::Quintavel, "x", true, true}},
      {"lines after the sync lines", with({"JACK transport", "none", "0", "1", "12", "more"}),
       {ESyncLeader::JackTransport, "", false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(IsValidPropLines(c.lines));
    EXPECT_EQ(ReadPropSettings(c.lines).Sync, c.expected);
    EXPECT_EQ(ReadSyncLines(c.lines), c.expected);
  }
  // An older file loads as it stands: no questions, nothing lost.
  qvtest::TempDir dir;
  const auto file = dir / "Quintavel4Properties";
  qvtest::WriteFile(file, JoinLines(old));
  const TPropLoad load = LoadPropFile(file);
  EXPECT_FALSE(load.ChooseProp);
  EXPECT_EQ(load.Lines, old);
}

}  // namespace
