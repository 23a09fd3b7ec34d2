#pragma once
// Names of the undo snapshot files in the private temp folder.
#include <string>

namespace qv {

// dir / ("Quintavel4Undo" + n + ext), ext ".qvy" or ".txt".
std::string UndoSnapshotPath(const std::string& dir, int n, const char* ext);

// Deletes snapshots first..last, both the ".qvy" and the ".txt" file of each, where they exist.
void DeleteUndoSnapshots(const std::string& dir, int first, int last);

}  // namespace qv
