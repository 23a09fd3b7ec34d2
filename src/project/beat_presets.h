#pragma once
// The four beat-preset lists of the beats panel, their preset files under the program folder,
// and the demo project.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

struct TBeatList {
  const char* Name;   // the list's objectName
  const char* Label;  // caption label above it
  const char* Hint;
  const char* Folder;  // under the program folder
  int Items;           // presets, items 1..Items
};

constexpr int kBeatListCount = 4;
// CBoxBasicBeats, CBoxDrumBeat, CBoxDrumBeat2, CBoxDrumBeat3, left to right.
const std::array<TBeatList, kBeatListCount>& BeatLists();

// Item 0 of every list: "None" after 15 blanks.
inline constexpr const char* kBeatNoneItem = "               None";

// The items of list 0..3: item 0 "None", then the captions ("BasicBeat_1", "DrumBeat_41", ...).
std::vector<std::string> BeatListItems(int list);

// The file of item 1..N of list 0..3 ("DrumBeat_21.qvy", "Hip Hop_7.qvy", "Trap_1.qvy").
std::string BeatPresetFileName(int list, int item);
// programDir / folder / file.
std::filesystem::path BeatPresetPath(const std::filesystem::path& programDir, int list, int item);

// The lists that the choice of one list sets back to "None", in order.
std::array<int, kBeatListCount - 1> OtherBeatLists(int list);

// The demo project: under the program folder as shipped, and in the public folder where the
// program opens it.
inline constexpr const char* kDemoFolder = "QuintavelDemo";
inline constexpr const char* kDemoFileName = "QuintavelDemo13.qvy";
std::filesystem::path DemoProjectPath(const std::filesystem::path& folder);

}  // namespace qv
