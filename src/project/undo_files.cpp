#include "project/undo_files.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv {

std::string UndoSnapshotPath(const std::string& dir, int n, const char* ext) {
  return (std::filesystem::path(dir) / ("Quintavel4Undo" + std::to_string(n) + ext)).string();
}

void DeleteUndoSnapshots(const std::string& dir, int first, int last) {
  if (dir.empty()) return;
  // One look at the folder, not a removal tried for each of up to a thousand numbers: that was
  // thousands of calls at every start and end.
  constexpr std::string_view kPrefix = "Quintavel4Undo";
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    int n = 0;
    if (std::from_chars(name.data() + kPrefix.size(), name.data() + name.size(), n).ec != std::errc{} ||
        n < first || n > last)
      continue;
    // Exactly the names the snapshots are written under ("Quintavel4Undo07.qvy" is not one).
    for (const char* kind : {".qvy", ".txt"})
      if (name == std::filesystem::path(UndoSnapshotPath(dir, n, kind)).filename()) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) std::filesystem::remove(path, ec);
}

}  // namespace qv
