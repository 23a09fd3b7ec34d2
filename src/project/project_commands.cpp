/*
 * Derives the name a project is saved under and the texts that show it, an empty path meaning a
 * song without a file, and clears waiting requests.
 */
#include "project/project_commands.h"

#include <filesystem>

namespace qv {

std::string WithQvyExtension(const std::string& path) {
  std::filesystem::path p(path);
  // Only the last extension goes: "Song.v2.txt" becomes "Song.v2.qvy", and "Song" becomes
  // "Song.qvy".
  p.replace_extension(".qvy");
  return p.string();
}

std::string ProjectTitle(const std::string& sProjName) {
  return sProjName.empty() ? "Untitled" : std::filesystem::path(sProjName).filename().string();
}

std::string ProjectPanelText(const std::string& sProjName) {
  if (sProjName.empty()) return " Project :";
  return " Project : " + std::filesystem::path(sProjName).filename().string();
}

void DropPendingRequests(TAppState& app) {
  app.Files.sNewProjName.clear();
  app.WillCloseProj = false;
  app.WillOpenProj = false;
  app.WillCloseApp = false;
  app.DlgBox = false;
}

}  // namespace qv
