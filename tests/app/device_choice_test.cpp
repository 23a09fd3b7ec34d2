// The audio device the user chose stays chosen: by its name beside the index in the properties
// file, wherever the desktop's default puts it in the list, and the default plays while it is gone.
#include "app/device_choice.h"

#include <gtest/gtest.h>

#include "app/prop_file.h"
#include "temp_dir.h"

using namespace qv;

namespace {

using Names = std::vector<std::string>;

TEST(DeviceChoice, TheStartSelectsTheNamedDeviceOrTheDefault) {
  const struct {
    const char* what;
    Names names;
    int index;
    std::string name;
    int selected;
  } cases[] = {
      {"the chosen device is the default now", {"Speakers", "Headphones"}, 1, "Speakers", 0},
      {"the chosen device is no longer the default", {"Headphones", "Speakers"}, 0, "Speakers", 1},
      {"a device came before it", {"Headphones", "USB", "Speakers"}, 1, "Speakers", 2},
      {"the chosen device is gone: the default", {"Headphones", "USB"}, 1, "Speakers", 0},
      {"an old file's 0: the default", {"Headphones", "Speakers"}, 0, "", 0},
      {"an old file's index", {"Headphones", "Speakers"}, 1, "", 1},
      {"an index past the list: the default", {"Headphones"}, 3, "", 0},
      {"no choice (-1): the default", {"Headphones"}, -1, "", 0},
      {"no device at all", {}, 0, "Speakers", -1},
      {"a second one described alike came: the one at the kept index", {"Speakers (a)", "Speakers (b)"}, 1,
       "Speakers", 1},
      {"... the first of them where the index is another device", {"USB", "Speakers (a)", "Speakers (b)"}, 0,
       "Speakers", 1},
      {"a name told apart is found as it is", {"Speakers (a)", "Speakers (b)"}, 0, "Speakers (b)", 1},
      {"a longer name is no such device", {"Speakers Pro (a)", "USB"}, 0, "Speakers", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceChoiceIndex(c.names, c.index, c.name), c.selected) << c.what;
  // The choice is then the entry that stands for the kept name; a device that is gone keeps its name.
  EXPECT_EQ(DeviceChoiceFor({"Speakers (a)", "Speakers (b)"}, 1, "Speakers"), "Speakers (b)");
  EXPECT_EQ(DeviceChoiceFor({"Headphones", "Speakers"}, 0, "Speakers"), "Speakers");
  EXPECT_EQ(DeviceChoiceFor({"Headphones"}, 0, "Speakers"), "Speakers");
  EXPECT_EQ(DeviceChoiceFor({"Headphones"}, 0, ""), "");
}

TEST(DeviceChoice, EntryZeroIsTheDefaultAnyOtherEntryItsDevice) {
  const Names names{"Headphones", "Speakers"};
  EXPECT_EQ(DeviceChoiceAt(names, 0), "");
  EXPECT_EQ(DeviceChoiceAt(names, 1), "Speakers");
  EXPECT_EQ(DeviceChoiceAt(names, -1), "");
  EXPECT_EQ(DeviceChoiceAt(names, 2), "");
}

// The index written is where the latest listing has the choice, not where an older list shown
// had it; without a listing (no server answers) the list shown tells.
TEST(DeviceChoice, TheFileIndexFollowsTheLatestListing) {
  EXPECT_EQ(DeviceChoiceFileIndex({"Speakers", "Headphones"}, "Headphones", 0), 1);
  EXPECT_EQ(DeviceChoiceFileIndex({"Headphones", "Speakers"}, "Headphones", 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex({"Headphones", "Speakers"}, "", 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex({"Headphones"}, "Speakers", 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex({}, "Speakers", 1), 1);
}

// The watch's check of the play device: the window shows where the stream plays, and the sound
// goes back to the chosen device once it is listed again, whether the server told where the
// stream is or not (JACK, ALSA).
TEST(DeviceChoice, TheSoundGoesBackToTheChosenDeviceWhenItIsThere) {
  using S = TPlayDeviceStep;
  const struct {
    const char* what;
    TPlayDeviceView view;
    S step;
  } cases[] = {
      {"on the choice", {"Speakers", true, false, "Speakers", "Speakers"}, S::Keep},
      {"the choice gone, the server moved the stream", {"Speakers", false, true, "Speakers", "USB-Headset"},
       S::ShowPlaying},
      {"the choice gone, shown already", {"Speakers", false, true, "USB-Headset", "USB-Headset"}, S::Keep},
      {"the choice back", {"Speakers", true, true, "USB-Headset", "USB-Headset"}, S::ReturnToChoice},
      {"gone and back between two checks", {"Speakers", true, false, "Speakers", "USB-Headset"},
       S::ReturnToChoice},
      {"moved off it after the window showed the move", {"Speakers", true, false, "USB-Headset", "USB-Headset"},
       S::Keep},
      {"back, where the backend does not tell", {"Speakers", true, true, "", ""}, S::ReturnToChoice},
      {"not back, where the backend does not tell", {"Speakers", false, true, "", ""}, S::Keep},
      {"on the choice, where the backend does not tell", {"Speakers", true, false, "Speakers", ""}, S::Keep},
      {"the default chosen: shown where it plays", {"", false, false, "", "USB-Headset"}, S::ShowPlaying},
      {"the default chosen, shown", {"", false, false, "USB-Headset", "USB-Headset"}, S::Keep},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayDeviceStep(c.view), c.step) << c.what;
  EXPECT_EQ(PlayDeviceBackMessage("Speakers"), "The audio play device \"Speakers\" is back: the sound goes to it again.");
}

TEST(DeviceChoice, TheMessageOfALostDeviceSaysWhereTheSoundGoes) {
  EXPECT_EQ(PlayDeviceLostMessage("Speakers", true),
            "The audio play device \"Speakers\" stopped working. The sound goes to the default device now.");
  const std::string none = PlayDeviceLostMessage("Speakers", false);
  EXPECT_EQ(none.find("The sound goes to the default device now."), std::string::npos);
  EXPECT_NE(none.find("no other play device is left"), std::string::npos);
  EXPECT_EQ(PlayDeviceLostMessage("", false).rfind("The default audio play device stopped working", 0), 0u);
}

// Lines 53 and 54 keep the names; an old file's "0" there is no name, and a name the file
// cannot hold on one line is not kept (the index alone tells then). The file stays 180 lines.
TEST(DeviceChoice, ThePropertiesFileKeepsTheNamesBesideTheIndexes) {
  const struct {
    const char* what;
    std::string play, rec, line53, line54, readPlay;
  } cases[] = {
      {"named devices", "Speakers", "USB Mic", "Speakers", "USB Mic", "Speakers"},
      {"the defaults", "", "", "0", "0", ""},
      {"a line break in a name", "Spea\nkers", "", "0", "0", ""},
      {"a name of a single 0", "0", "", "0", "0", ""},
      {"a name that is a number", "42", "", "42", "0", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    TPropSettings s;
    s.PlayDevice = 1;
    s.PlayDeviceName = c.play;
    s.RecDeviceName = c.rec;
    ASSERT_TRUE(SavePropFile(file, BuildPropLines(s)));
    const TPropLoad load = LoadPropFile(file);
    ASSERT_EQ(load.Lines.size(), 180u);
    EXPECT_FALSE(load.ChooseProp);
    EXPECT_EQ(load.Lines[28], "1");
    EXPECT_EQ(load.Lines[53], c.line53);
    EXPECT_EQ(load.Lines[54], c.line54);
    const TPropSettings back = ReadPropSettings(load.Lines);
    EXPECT_EQ(back.PlayDeviceName, c.readPlay);
    EXPECT_EQ(back.RecDeviceName, c.rec == "USB Mic" ? "USB Mic" : "");
  }
  // An old file: "0" on the free lines, read as no name.
  const TPropSettings old = ReadPropSettings(DefaultPropLines());
  EXPECT_EQ(old.PlayDeviceName, "");
  EXPECT_EQ(old.RecDeviceName, "");
}

}  // namespace
