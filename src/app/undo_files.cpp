#include "app/undo_files.h"

#include <filesystem>

namespace qv {

std::string UndoSnapshotPath(const std::string& dir, int n, const char* ext) {
  return (std::filesystem::path(dir) / ("Quintavel4Undo" + std::to_string(n) + ext)).string();
}

void DeleteUndoSnapshots(const std::string& dir, int first, int last) {
  if (dir.empty()) return;
  std::error_code ec;
  for (int n = first; n <= last; ++n)
    for (const char* ext : {".qvy", ".txt"}) std::filesystem::remove(UndoSnapshotPath(dir, n, ext), ec);
}

}  // namespace qv
