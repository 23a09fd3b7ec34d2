/*
 * Derives the captions and file paths of the beat presets from one table indexed by list 0..3. In
 * lists 0 to 2 a caption plus .qvy is also the file name; list 3 names its files differently.
 * Items count from 1, because entry 0 is the None item.
 */
#include "project/beat_presets.h"

namespace qv {

const std::array<TBeatList, kBeatListCount>& BeatLists() {
  static const std::array<TBeatList, kBeatListCount> lists{{
      {"CBoxBasicBeats", "Basic beats", "DrumSound", "BasicBeats", 10},
      {"CBoxDrumBeat", "Drum beats library 1", "Beats", "DrumBeats", 20},
      {"CBoxDrumBeat2", "Drum beats library 2", "Beats", "DrumBeats2", 20},
      {"CBoxDrumBeat3", "Drum beats library 3", "Beats", "HipHopBeats", 10},
  }};
  return lists;
}

namespace {
// The number the caption of item i carries: library 2 and 3 go on from 21 and 41.
int CaptionNumber(int list, int item) { return list == 2 ? 20 + item : list == 3 ? 40 + item : item; }
}  // namespace

std::vector<std::string> BeatListItems(int list) {
  std::vector<std::string> items{kBeatNoneItem};
  const std::string stem = list == 0 ? "BasicBeat_" : "DrumBeat_";
  for (int i = 1; i <= BeatLists()[list].Items; ++i)
    items.push_back(stem + std::to_string(CaptionNumber(list, i)));
  return items;
}

std::string BeatPresetFileName(int list, int item) {
  // The captions of list 3 run from DrumBeat_41 to DrumBeat_50, while items 1..7 are Hip Hop files
  // and 8..10 are Trap files: item 9 gives Trap_2.qvy.
  if (list == 3)
    return item <= 7 ? "Hip Hop_" + std::to_string(item) + ".qvy"
                     : "Trap_" + std::to_string(item - 7) + ".qvy";
  return BeatListItems(list)[static_cast<std::size_t>(item)] + ".qvy";
}

std::filesystem::path BeatPresetPath(const std::filesystem::path& programDir, int list, int item) {
  return programDir / BeatLists()[list].Folder / BeatPresetFileName(list, item);
}

std::array<int, kBeatListCount - 1> OtherBeatLists(int list) {
  // Room for exactly the three remaining lists, so list must be 0..3.
  std::array<int, kBeatListCount - 1> others{};
  int n = 0;
  for (int l = 0; l < kBeatListCount; ++l)
    if (l != list) others[n++] = l;
  return others;
}

std::filesystem::path DemoProjectPath(const std::filesystem::path& folder) {
  return folder / kDemoFolder / kDemoFileName;
}

}  // namespace qv
