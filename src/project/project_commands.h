#pragma once
// Small decisions of the project commands, kept apart from the window.
#include <string>

#include "window/app_state.h"

namespace qv {

inline constexpr const char* kProjectFilter = "Quintavel Project File (*.qvy)";

// The chosen name with its extension replaced by ".qvy".
std::string WithQvyExtension(const std::string& path);
// The project's file name without its folder, or "Untitled".
std::string ProjectTitle(const std::string& sProjName);
// " Project : name" or " Project :" when untitled.
std::string ProjectPanelText(const std::string& sProjName);

// Busy refusals of the commands.
inline bool SaveRefused(const TAppState& app) { return app.AddProgress; }
inline bool OpenRefused(const TAppState& app) { return app.Progress || app.AddProgress || app.WillOpenProj; }
inline bool CloseRefused(const TAppState& app) {
  return app.Progress || app.AddProgress || app.WillCloseProj;
}
inline bool ImportRefused(const TAppState& app) { return app.Progress || app.AddProgress; }
// Undo and Redo wait like the other commands for a load, a save or a pending request.
inline bool UndoRefused(const TAppState& app) {
  return app.Progress || app.AddProgress || app.WillOpenProj || app.WillCloseProj || app.WillCloseApp ||
         app.Undo.LoadUndoProj || app.Undo.WritingUndoProj;
}

// A Save As that was cancelled or not confirmed drops every pending open, close and exit.
void DropPendingRequests(TAppState& app);

}  // namespace qv
