// libFuzzer target: importing a track from any project image must not crash, and a song it
// accepts must still write a whole project file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/project_writer.h"
#include "project/track_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  qv::TProjLines lines = qv::SplitLines(qv::IsValidUtf8(text) ? text : qv::Windows1252ToUtf8(text));
  if (data[0] & 1) {
    static const qv::TProjLines base = qv::BuildProjLines(qv::TProject(), qv::TProjDeviceLines(), "");
    for (std::size_t i = lines.size(); i < base.size(); ++i) lines.push_back(base[i]);
    if (data[0] & 2) lines[0] = qv::kProjMagic;
  }
  static const qv::TProject current;
  const int track = 1 + (data[0] >> 2) % qv::kTracks;
  const auto imported = qv::ImportTrackLines(lines, current, track);
  if (imported.Ok()) {
    const auto again = qv::BuildProjLines(*imported.Song, qv::TProjDeviceLines(), "");
    if (again.size() != static_cast<std::size_t>(qv::kProjLineCount)) __builtin_trap();
  }
  return 0;
}
