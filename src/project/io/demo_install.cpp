#include "project/io/demo_install.h"

#include "project/beat_presets.h"
#include "song/text_lines.h"

namespace qv {

bool InstallDemoProject(const std::filesystem::path& programDir, const std::filesystem::path& publicDir) {
  const std::filesystem::path target = DemoProjectPath(publicDir);
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) return true;
  const auto lines = ReadLines(DemoProjectPath(programDir));
  if (!lines) return false;
  std::filesystem::create_directories(target.parent_path(), ec);
  // Through a temporary file, so a half-copied demo never stands under the demo's name.
  return WriteLinesAtomic(target, *lines);
}

}  // namespace qv
