/*
 * Lays out the session folder and keeps the window's visibility there as a single word; a file
 * that is missing or holds another word counts as hidden.
 */
#include "session/nsm_protocol.h"

#include <fstream>

namespace qv {

TSessionFiles SessionFilesFor(const std::filesystem::path& prefix) {
  TSessionFiles files;
  files.Folder = prefix;
  files.Project = prefix / "Quintavel.qvy";
  files.WindowState = prefix / "window-state";
  return files;
}

bool SavedWindowShown(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  return in >> word && word == "shown";
}

bool SaveWindowShown(const std::filesystem::path& file, bool shown) {
  std::ofstream out(file, std::ios::trunc);
  out << (shown ? "shown" : "hidden") << '\n';
  // Flushed before the test, so that a write error held back by buffering shows in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace qv
