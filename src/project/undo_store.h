#pragma once
// The undo history: numbered snapshots of the whole song in one private folder. Each store
// works only on the files of its own folder, so two running programs never meet.
#include <filesystem>
#include <string>

#include "window/app_state.h"
#include "project/project_loader.h"
#include "project/project_writer.h"

namespace qv {

struct TUndoLyrics {
  bool PlayAKar = false;  // timed lyrics shown: no text is kept
  TLines MemoLines;
};

struct TUndoLoad {
  TProjLoadResult Load;  // the snapshot, validated; on failure Load.Error
  int UndoNr = 0;        // iUndoNr once the snapshot is in place
};

class TUndoStore {
 public:
  explicit TUndoStore(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path SnapshotPath(int n) const;

  // The next snapshot (iUndoNrMax + 1): the counters move only when the file is written, so a
  // failed write leaves the history as it was. Returns why a write failed, else None.
  TProjectError WriteNext(TUndoState& undo, const TProject& song, const TProjDeviceLines& device,
                        const TUndoLyrics& lyrics);
  // Snapshot 1 of a fresh history (start-up, project close).
  TProjectError WriteFirst(TUndoState& undo, const TProject& song, const TProjDeviceLines& device,
                         const TUndoLyrics& lyrics);
  // Reads the snapshot one step back (delta -1) or forward (+1) into a copy of base, without
  // touching the counters: the caller swaps it in and takes UndoNr. UnableToUndo or
  // UnableToRedo when there is none, the loader's error when it is damaged.
  TUndoLoad Step(const TUndoState& undo, int delta, const TProject& base) const;
  // Deletes every snapshot up to the highest number written (at least 0..999) and resets the
  // counters to 1.
  void Clear(TUndoState& undo);

 private:
  TProjectError Write(int n, const TProject& song, const TProjDeviceLines& device, const TUndoLyrics& lyrics);
  std::filesystem::path dir_;
  int highest_ = 0;
};

// SaveUndoProj's condition: an edit waits and nothing is opening, closing or loading.
bool SnapshotWanted(const TAppState& app);

}  // namespace qv
