#include "app/undo_files.h"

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
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kPrefix = "Quintavel4Undo";
    if (name.size() <= kPrefix.size() + 4 || name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const std::string ext = name.substr(name.size() - 4);
    const std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
    if ((ext != ".qvy" && ext != ".txt") || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const int n = std::stoi(digits);
    // Exactly the names the snapshots are written under ("Quintavel4Undo07.qvy" is not one).
    if (n >= first && n <= last && name == std::filesystem::path(UndoSnapshotPath(dir, n, ext.c_str())).filename())
      doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) std::filesystem::remove(path, ec);
}

}  // namespace qv
