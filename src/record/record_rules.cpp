/*
 * Plain functions that turn dialog, list and slider choices into file names, formats, levels and
 * rates. They keep no state, and a choice they do not know falls back to a default or to the
 * current value.
 */
#include "record/record_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qv {

std::string RecExtension(int filterIndex) { return filterIndex == 2 ? ".ogg" : ".wav"; }

int RecFilterFor(const std::string& chosen, int filterIndex) {
  std::string ext = std::filesystem::path(chosen).extension().string();
  // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
  // "a.OGG" gives 2 even with the box at 1, while "a.wave" leaves it to the box.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".ogg") return 2;
  if (ext == ".wav") return 1;
  return filterIndex == 2 ? 2 : 1;
}

bool IsOutputMonitor(const std::string& device) { return device.starts_with("Monitor of "); }

bool OnlyOutputMonitors(const std::vector<std::string>& devices) {
  // all_of is true for an empty list, so that case is ruled out first.
  return !devices.empty() && std::all_of(devices.begin(), devices.end(), IsOutputMonitor);
}

std::string RecFileName(const std::string& chosen, const std::string& ext) {
  std::filesystem::path path(chosen);
  path.replace_extension(ext);
  return path.string();
}

std::string FileNameOnly(const std::string& path) { return std::filesystem::path(path).filename().string(); }

namespace {

template <std::size_t N>
int ItemOf(const std::array<int, N>& items, int index, int current) {
  return index >= 0 && index < static_cast<int>(N) ? items[index] : current;
}

}  // namespace

int SampleRateOf(int index, int current) {
  return ItemOf(std::array<int, 5>{11025, 44100, 48000, 96000, 192000}, index, current);
}
int BitsOf(int index, int current) { return ItemOf(std::array<int, 4>{8, 16, 24, 32}, index, current); }
int BufSizeOf(int index, int current) { return ItemOf(std::array<int, 3>{512, 1024, 2048}, index, current); }

TRecFormat RecFormatFor(const std::string& sRext, int iSampleRate, int iBits) {
  // The comparison is exact: the extension must come in lower case with its dot, as RecExtension
  // gives it.
  if (sRext == ".wav") return {iSampleRate, iBits};
  return {44100, 16};
}

// The slider runs downwards: position 0 is full level, 2500 gives 0.75 with hint 75, and 10000 is
// silence.
double RecLevel(int position) { return (10000 - position) * 0.0001; }
int RecLevelHint(int position) { return 100 - position / 100; }

unsigned CaptureRate(unsigned wanted, const std::vector<unsigned>& offered) {
  if (offered.empty() || std::find(offered.begin(), offered.end(), wanted) != offered.end()) return wanted;
  unsigned above = 0;
  unsigned highest = 0;
  for (unsigned r : offered) {
    // Zero means no higher rate found yet. Wanted 44100 from 96000 and 48000 ends at 48000; from
    // 8000 and 16000 nothing is above, so the highest, 16000, is returned.
    if (r > wanted && (above == 0 || r < above)) above = r;
    highest = std::max(highest, r);
  }
  return above ? above : highest;
}

std::string TakeLength(unsigned long long frames, unsigned rate) {
  // Rounds to the nearest tenth before splitting, so the carry reaches the minutes: 59.96 s
  // becomes 600 tenths and reads "1:00.0", not "0:60.0". A zero rate gives "0:00.0".
  const unsigned long long tenths = rate == 0 ? 0 : (frames * 10 + rate / 2) / rate;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

}  // namespace qv
