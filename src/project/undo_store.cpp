/*
 * Keeps the undo history as numbered files, one project file per snapshot and a text file beside
 * it when there are lyrics to keep. The counters live in the caller's TUndoState: writing advances
 * them, while Step reads a neighbouring snapshot and leaves the move to the caller. The store
 * itself remembers the highest number tried, so that Clear can remove every file.
 */
#include "project/undo_store.h"

#include <algorithm>

#include "project/undo_files.h"
#include "song/text_lines.h"

namespace qv {

std::filesystem::path TUndoStore::SnapshotPath(int n) const {
  return UndoSnapshotPath(dir_.string(), n, ".qvy");
}

TProjectError TUndoStore::Write(int n, const TProject& song, const TProjDeviceLines& device,
                                const TUndoLyrics& lyrics) {
  // Raised before the write, so Clear also covers a number whose write failed halfway.
  highest_ = std::max(highest_, n);
  const std::filesystem::path file = SnapshotPath(n);
  // The reason comes from the write itself: errno may be stale when the path was refused.
  std::string reason;
  if (!WriteLinesAtomic(file, BuildProjLines(song, device, song.TxtFileName), &reason))
    return {EProjectError::CannotCreate, file.string(), reason};
  const std::filesystem::path txt = UndoSnapshotPath(dir_.string(), n, ".txt");
  std::error_code ec;
  // Without lyrics to save, an older text file under this number is removed, or it would pair with
  // the new snapshot.
  if (lyrics.PlayAKar || lyrics.MemoLines.empty()) {
    std::filesystem::remove(txt, ec);
  } else if (!WriteLinesAtomic(txt, lyrics.MemoLines, &reason)) {
    return {EProjectError::CannotCreate, txt.string(), reason};
  }
  return {};
}

TProjectError TUndoStore::WriteNext(TUndoState& undo, const TProject& song, const TProjDeviceLines& device,
                                    const TUndoLyrics& lyrics) {
  // Counts from the highest number, not the current one. After undoing from 5 to 3, a new edit
  // becomes 6 and a further undo loads 5. On failure the counters stay, so the number is tried
  // again.
  const int n = undo.iUndoNrMax + 1;
  if (TProjectError error = Write(n, song, device, lyrics)) return error;
  undo.iUndoNrMax = n;
  undo.iUndoNr = n;
  undo.sUndoProjName = SnapshotPath(n).string();
  return {};
}

TProjectError TUndoStore::WriteFirst(TUndoState& undo, const TProject& song, const TProjDeviceLines& device,
                                     const TUndoLyrics& lyrics) {
  // The counters restart before the write and stay at 1 even if it fails.
  undo.iUndoNrMax = 1;
  undo.iUndoNr = 1;
  undo.sUndoProjName = SnapshotPath(1).string();
  return Write(1, song, device, lyrics);
}

TUndoLoad TUndoStore::Step(const TUndoState& undo, int delta, const TProject& base) const {
  TUndoLoad result;
  const int n = undo.iUndoNr + delta;
  const std::filesystem::path file = SnapshotPath(n);
  std::error_code ec;
  // Only numbers this history wrote count: a stray file of another run is never loaded.
  if (n < 1 || n > undo.iUndoNrMax || !std::filesystem::is_regular_file(file, ec)) {
    result.Load.Error = {delta < 0 ? EProjectError::UnableToUndo : EProjectError::UnableToRedo};
    return result;
  }
  result.Load = ReadProjectFile(file, base, ELoadMode::Undo);
  result.UndoNr = n;
  return result;
}

void TUndoStore::Clear(TUndoState& undo) {
  // Reaches at least 999, so files left by an earlier run go too.
  DeleteUndoSnapshots(dir_.string(), 0, std::max({999, highest_, undo.iUndoNrMax}));
  highest_ = 0;
  undo.iUndoNrMax = 1;
  undo.iUndoNr = 1;
}

bool SnapshotWanted(const TAppState& app) {
  return app.Undo.WriteUndoProj && !app.WillCloseApp && !app.WillOpenProj && !app.WillCloseProj &&
         !app.ClosingProj && !app.Undo.WritingUndoProj && !app.Undo.LoadUndoProj;
}

}  // namespace qv
