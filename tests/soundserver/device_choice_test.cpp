// The audio device the user chose stays chosen: by its name beside the index in the properties
// file, wherever the desktop's default puts it in the list, and the default plays while it is gone.
#include "soundserver/device_choice.h"

#include <gtest/gtest.h>

#include "project/prop_file.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// "Name|id" per device; a listing without the server's names has no "|".
TDeviceListing L(std::initializer_list<const char*> devices) {
  TDeviceListing listed;
  for (const std::string d : devices) {
    const auto bar = d.find('|');
    listed.push_back(bar == std::string::npos ? TListedDevice{d, {}}
                                              : TListedDevice{d.substr(0, bar), d.substr(bar + 1)});
  }
  return listed;
}

// The choice kept as "Name|id" (or "Name" alone, as an older file keeps it).
TDeviceChoice C(const std::string& kept) {
  const auto bar = kept.find('|');
  return bar == std::string::npos ? TDeviceChoice{kept, {}}
                                  : TDeviceChoice{kept.substr(0, bar), kept.substr(bar + 1)};
}

std::string Text(const TDeviceChoice& c) { return c.Id.empty() ? c.Name : c.Name + "|" + c.Id; }

// The start's choice, and every listing after it: the entry selected and the choice as it stands
// then (the name it is shown by now and the server's name), or the choice as kept when it is gone.
TEST(DeviceChoice, TheChosenDeviceIsFoundWhateverItsTwinsDo) {
  const struct {
    const char* what;
    TDeviceListing listed;
    int index;
    std::string kept;
    int selected;
    std::string choice;
  } cases[] = {
      {"the chosen device is the default now", L({"Speakers", "Headphones"}), 1, "Speakers", 0, "Speakers"},
      {"the chosen device is no longer the default", L({"Headphones", "Speakers"}), 0, "Speakers", 1,
       "Speakers"},
      {"a device came before it", L({"Headphones", "USB", "Speakers"}), 1, "Speakers", 2, "Speakers"},
      {"the chosen device is gone: the default", L({"Headphones", "USB"}), 1, "Speakers", 0, "Speakers"},
      {"an old file's 0: the default", L({"Headphones", "Speakers"}), 0, "", 0, ""},
      {"an old file's index", L({"Headphones", "Speakers"}), 1, "", 1, ""},
      {"an index past the list: the default", L({"Headphones"}), 3, "", 0, ""},
      {"no choice (-1): the default", L({"Headphones"}), -1, "", 0, ""},
      {"no device at all", L({}), 0, "Speakers", -1, "Speakers"},
      {"a second one described alike came: the one at the kept index", L({"Speakers (a)", "Speakers (b)"}), 1,
       "Speakers", 1, "Speakers (b)"},
      {"... the first of them where the index is another device", L({"USB", "Speakers (a)", "Speakers (b)"}),
       0, "Speakers", 1, "Speakers (a)"},
      {"a name told apart is found as it is", L({"Speakers (a)", "Speakers (b)"}), 0, "Speakers (b)", 1,
       "Speakers (b)"},
      {"a longer name is no such device", L({"Speakers Pro (a)", "USB"}), 0, "Speakers", 0, "Speakers"},
      // With the server's names.
      {"by the server's name, the index elsewhere", L({"Headphones|hp", "Speakers|spk"}), 0, "Speakers|spk",
       1, "Speakers|spk"},
      {"twins chosen, the twin gone: found by the server's name", L({"Headphones|hp", "Speakers|spk"}), 2,
       "Speakers (spk)|spk", 1, "Speakers|spk"},
      {"twins chosen, the twin gone, an older file without the server's name",
       L({"Headphones|hp", "Speakers|spk"}), 2, "Speakers (spk)", 1, "Speakers|spk"},
      {"the chosen twin itself gone: the default, the choice kept", L({"Headphones|hp", "Speakers|other"}), 2,
       "Speakers (spk)|spk", 0, "Speakers (spk)|spk"},
      {"a twin came: the chosen one, not the one at the index", L({"Speakers (b)|b", "Speakers (spk)|spk"}),
       0, "Speakers|spk", 1, "Speakers (spk)|spk"},
      {"a twin came, the chosen one first", L({"Speakers (spk)|spk", "Speakers (b)|b"}), 1, "Speakers|spk", 0,
       "Speakers (spk)|spk"},
      {"the server renamed it", L({"Headphones|hp", "Loud speakers|spk"}), 0, "Speakers|spk", 1,
       "Loud speakers|spk"},
      {"its server's name is gone: another described alike", L({"Headphones|hp", "Speakers|new"}), 0,
       "Speakers|spk", 1, "Speakers|new"},
      {"the server's name wins over the name", L({"Speakers|other", "Speakers (x)|spk"}), 0, "Speakers|spk",
       1, "Speakers (x)|spk"},
      {"a twin's shape that is no twin of it", L({"Speakers (USB)|usb", "Speakers (spk)|spk"}), 0, "Speakers",
       1, "Speakers (spk)|spk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDeviceChoice kept = C(c.kept);
    EXPECT_EQ(DeviceChoiceIndex(c.listed, c.index, kept), c.selected);
    EXPECT_EQ(Text(DeviceChoiceFor(c.listed, c.index, kept)), c.choice);
  }
}

// A stream is opened by the name shown: the device is found by it also after its twin went.
TEST(DeviceChoice, ANameShownNamesItsDevice) {
  const struct {
    std::string wanted;
    TListedDevice device;
    bool names;
  } cases[] = {
      {"Speakers", {"Speakers", "spk"}, true},
      {"Speakers (spk)", {"Speakers", "spk"}, true},
      {"Speakers", {"Speakers (spk)", "spk"}, true},
      {"Speakers (b)", {"Speakers", "spk"}, false},
      {"Speakers (spk)", {"Speakers", ""}, false},
      {"Speaker", {"Speakers", "spk"}, false},
      {"", {"Speakers", "spk"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NamesDevice(c.wanted, c.device), c.names) << c.wanted << " / " << c.device.Name;
}

// Entry 0 stands for the desktop's default while the latest listing has it first: one shown
// there from an older listing is that device, so that what plays is what the file keeps.
TEST(DeviceChoice, EntryZeroIsTheDefaultWhileItIsTheDefault) {
  const struct {
    const char* what;
    TDeviceListing shown, latest;
    int index;
    std::string choice;
  } cases[] = {
      {"entry 0", L({"Headphones", "Speakers"}), L({"Headphones", "Speakers"}), 0, ""},
      {"another entry", L({"Headphones", "Speakers"}), L({"Headphones", "Speakers"}), 1, "Speakers"},
      {"no entry", L({"Headphones", "Speakers"}), L({"Headphones", "Speakers"}), -1, ""},
      {"past the list", L({"Headphones", "Speakers"}), L({"Headphones", "Speakers"}), 2, ""},
      {"no listing to tell", L({"Headphones", "Speakers"}), L({}), 0, ""},
      {"entry 0 no longer the default", L({"Speakers|spk", "Headphones|hp"}),
       L({"Headphones|hp", "Speakers|spk"}), 0, "Speakers|spk"},
      {"entry 0 the default by the server's name, renamed", L({"Speakers|spk"}),
       L({"Speakers (spk)|spk", "Speakers (b)|b"}), 0, ""},
      {"another entry, with its server's name", L({"Headphones|hp", "Speakers|spk"}), L({"Headphones|hp"}), 1,
       "Speakers|spk"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(DeviceChoiceAt(c.shown, c.index, c.latest)), c.choice) << c.what;
}

// The index written is where the latest listing has the choice, not where an older list shown
// had it; without a listing (no server answers) the list shown tells.
TEST(DeviceChoice, TheFileIndexFollowsTheLatestListing) {
  EXPECT_EQ(DeviceChoiceFileIndex(L({"Speakers", "Headphones"}), C("Headphones"), 0), 1);
  EXPECT_EQ(DeviceChoiceFileIndex(L({"Headphones", "Speakers"}), C("Headphones"), 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex(L({"Headphones", "Speakers"}), C(""), 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex(L({"Headphones"}), C("Speakers"), 1), 0);
  EXPECT_EQ(DeviceChoiceFileIndex(L({}), C("Speakers"), 1), 1);
  EXPECT_EQ(DeviceChoiceFileIndex(L({"Headphones|hp", "Speakers|spk"}), C("Speakers (spk)|spk"), 0), 1);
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
      {"the choice gone, the server moved the stream",
       {"Speakers", false, true, "Speakers", "USB-Headset"},
       S::ShowPlaying},
      {"the choice gone, shown already", {"Speakers", false, true, "USB-Headset", "USB-Headset"}, S::Keep},
      {"the choice back", {"Speakers", true, true, "USB-Headset", "USB-Headset"}, S::ReturnToChoice},
      {"gone and back between two checks",
       {"Speakers", true, false, "Speakers", "USB-Headset"},
       S::ReturnToChoice},
      {"moved off it after the window showed the move",
       {"Speakers", true, false, "USB-Headset", "USB-Headset"},
       S::Keep},
      {"back, where the backend does not tell", {"Speakers", true, true, "", ""}, S::ReturnToChoice},
      {"not back, where the backend does not tell", {"Speakers", false, true, "", ""}, S::Keep},
      {"on the choice, where the backend does not tell", {"Speakers", true, false, "Speakers", ""}, S::Keep},
      {"the default chosen: shown where it plays", {"", false, false, "", "USB-Headset"}, S::ShowPlaying},
      {"the default chosen, shown", {"", false, false, "USB-Headset", "USB-Headset"}, S::Keep},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayDeviceStep(c.view), c.step) << c.what;
  EXPECT_EQ(PlayDeviceBackMessage("Speakers"),
            "The audio play device \"Speakers\" is back: the sound goes to it again.");
}

TEST(DeviceChoice, TheMessageOfALostDeviceSaysWhereTheSoundGoes) {
  EXPECT_EQ(PlayDeviceLostMessage("Speakers", true),
            "The audio play device \"Speakers\" stopped working. The sound goes to the default device now.");
  const std::string none = PlayDeviceLostMessage("Speakers", false);
  EXPECT_EQ(none.find("The sound goes to the default device now."), std::string::npos);
  EXPECT_NE(none.find("no other play device is left"), std::string::npos);
  EXPECT_EQ(PlayDeviceLostMessage("", false).rfind("The default audio play device stopped working", 0), 0u);
}

// Lines 53 and 54 keep the names, 55 and 56 the server's names; an old file's "0" there is no
// name, and a name the file cannot hold on one line is not kept (the index alone tells then). The
// file keeps the lines it had, valid for a reader that knows only the indexes.
TEST(DeviceChoice, ThePropertiesFileKeepsTheNamesBesideTheIndexes) {
  const struct {
    const char* what;
    std::string play, rec, line53, line54, readPlay;
    std::string playId, line55;
  } cases[] = {
      {"named devices", "Speakers", "USB Mic", "Speakers", "USB Mic", "Speakers",
       "alsa_output.pci-0000_00_1f.3", "alsa_output.pci-0000_00_1f.3"},
      {"the defaults", "", "", "0", "0", "", "", "0"},
      {"a line break in a name", "Spea\nkers", "", "0", "0", "", "sp\nk", "0"},
      {"a name of a single 0", "0", "", "0", "0", "", "0", "0"},
      {"a name that is a number", "42", "", "42", "0", "42", "", "0"},
      {"a twin's name", "Speakers (qv_a)", "", "Speakers (qv_a)", "0", "Speakers (qv_a)", "qv_a", "qv_a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    const auto file = dir / "Quintavel4Properties";
    TPropSettings s;
    s.PlayDevice = 1;
    s.PlayDeviceName = c.play;
    s.RecDeviceName = c.rec;
    s.PlayDeviceId = c.playId;
    s.RecDeviceId = c.rec.empty() ? "" : "usb_mic";
    ASSERT_TRUE(SavePropFile(file, BuildPropLines(s)));
    const TPropLoad load = LoadPropFile(file);
    ASSERT_EQ(load.Lines.size(), static_cast<std::size_t>(kPropWrittenLines));
    EXPECT_FALSE(load.ChooseProp);
    EXPECT_EQ(load.Lines[28], "1");
    EXPECT_EQ(load.Lines[53], c.line53);
    EXPECT_EQ(load.Lines[54], c.line54);
    EXPECT_EQ(load.Lines[55], c.line55);
    EXPECT_EQ(load.Lines[56], c.rec.empty() ? "0" : "usb_mic");
    const TPropSettings back = ReadPropSettings(load.Lines);
    EXPECT_EQ(back.PlayDeviceName, c.readPlay);
    EXPECT_EQ(back.RecDeviceName, c.rec == "USB Mic" ? "USB Mic" : "");
    EXPECT_EQ(back.PlayDeviceId, c.line55 == "0" ? "" : c.line55);
    EXPECT_EQ(back.RecDeviceId, c.rec.empty() ? "" : "usb_mic");
  }
  // An old file: "0" on the free lines, read as no name.
  const TPropSettings old = ReadPropSettings(DefaultPropLines());
  EXPECT_EQ(old.PlayDeviceName, "");
  EXPECT_EQ(old.RecDeviceName, "");
  EXPECT_EQ(old.PlayDeviceId, "");
  EXPECT_EQ(old.RecDeviceId, "");
}

TEST(DeviceChoice, EveryChangeOfTheDeviceSaysWhyAndWhere) {
  using W = TDeviceChange;
  const struct {
    bool play;
    W why;
    std::string device, chosen, text;
  } cases[] = {
      {true, W::Chosen, "Speakers", "", "The sound plays on \"Speakers\" now."},
      {false, W::Chosen, "USB Mic", "", "Recording takes its sound from \"USB Mic\" now."},
      {true, W::Missing, "Headphones", "Speakers (spk)",
       "The audio play device \"Speakers (spk)\" is not there: the sound plays on \"Headphones\" now."},
      {false, W::Missing, "Mic", "USB Mic",
       "The audio record device \"USB Mic\" is not there: recording takes its sound from \"Mic\" now."},
      {true, W::Moved, "Headphones", "", "The sound server moved the sound to \"Headphones\"."},
      {true, W::Moved, "", "", "The sound server moved the sound to the default device."},
      {true, W::Back, "Speakers", "",
       "The audio play device \"Speakers\" is back: the sound goes to it again."},
      {false, W::Back, "USB Mic", "",
       "The audio record device \"USB Mic\" is back: recording takes its sound from it again."},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceChangeMessage(c.play, c.why, c.device, c.chosen), c.text);
}

}  // namespace
