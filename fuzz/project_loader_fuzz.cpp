// libFuzzer target: the project loader, the track import and the pattern source must take any
// input without a crash, a hang or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/pattern_source.h"
#include "project/project_loader.h"
#include "project/track_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string decoded = qv::IsValidUtf8(text) ? text : qv::Windows1252ToUtf8(text);
  qv::TProjLines lines = qv::SplitLines(decoded);
  // Most inputs are short: complete them from an empty song so the value lines get explored.
  if (data[0] & 1) {
    static const qv::TProjLines base = qv::BuildProjLines(qv::TProject(), qv::TProjDeviceLines(), "");
    for (std::size_t i = lines.size(); i < base.size(); ++i) lines.push_back(base[i]);
    if (data[0] & 2) lines[0] = qv::kProjMagic;
  }
  static const qv::TProject current;
  const auto mode = static_cast<qv::ELoadMode>((data[0] >> 2) % 3);
  auto loaded = qv::LoadProjLines(lines, current, mode);
  if (loaded.Ok()) {
    auto again = qv::BuildProjLines(loaded.Project->Song, loaded.Project->Device, "");
    if (again.size() != static_cast<std::size_t>(qv::kProjLineCount)) __builtin_trap();
  }
  qv::ImportTrackLines(lines, current, 1 + (data[0] >> 4) % qv::kTracks);
  qv::ParsePatternSource(decoded);
  return 0;
}
