#pragma once
// What the main window's cell handlers do to the song. Each runs inside one edit bracket and
// takes SongLock for the edit itself; call them on the GUI thread without holding SongLock.
#include <vector>

#include "window/app_state.h"
#include "edit/edit_bracket.h"
#include "song/song_types.h"

namespace qv {

// A click on cell Masknr: the mark toggles; CellUsed and ProjChange are recomputed.
void CellClick(TProject& project, TAppState& app, IEditBracket& bracket, int Masknr);

// A double-click on cell Masknr: the cell is cleared. The flags are left to the undo timer.
void CellDblClick(TProject& project, IEditBracket& bracket, int Masknr);

// One played note into every Selected note-track cell, box 1 to 8, cells 0..63 of each box.
// Returns the cells that took it. The bracket decides whether the change timer is re-armed.
std::vector<int> EnterNotes(TProject& project, IEditBracket& bracket, int NoteNr);

// Stop of a running or paused playback: the Selected cells of tracks 1-4 become Empty. Not an
// edit (no bracket), but it writes the song, so it takes SongLock. Returns the changed cells.
std::vector<int> ClearSelectionsAtStop(TProject& project);

}  // namespace qv
