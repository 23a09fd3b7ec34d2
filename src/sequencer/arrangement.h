#pragma once
// The arrangement strip: 65 slots naming boxes "1".."8" or the end "<". Edits run on the GUI
// thread under SongLock(); each returns whether the play length must be recomputed (SeqMath).
#include "song/song_types.h"

namespace qv {

constexpr int kNoSlot = 65;  // Rutanr when no slot was clicked since the last assignment or clear

// The box 1..8 a slot names, 0 for "<" or anything else.
int SlotBox(const TSlot& slot);
bool IsEndMark(const TSlot& slot);
// Slots in the song: those before the first "<" among slots 2..65 (slot 1 always counts).
int SelManBxs(const TSeqManager& strip);

// SelectRuta: slot Rutanr + 1 becomes Selected; Rutanr above 64 does nothing.
void SelectRuta(TSeqManager& strip, int Rutanr);
// ResetRuta: slot 1 becomes "1" Current, slots 2..65 "<" Empty.
void ResetRuta(TSeqManager& strip, int Rutanr);
// SelectBoxnr: every Selected slot gets box SBoxnr + 1 in the Assigned colour.
void SelectBoxnr(TSeqManager& strip, int SBoxnr);
// ResetMarkBox: Selected slots 2..65 become Empty; slot 1 is left alone.
void ResetMarkBox(TSeqManager& strip);

// Handlers. A click selects slot (1..65); a double click clears it (SeqMath follows);
// a box button (1..8) gives the selection that box, unless no slot was clicked (returns false).
void SlotClick(TSeqManager& strip, int slot);
void SlotDblClick(TSeqManager& strip, int slot);
bool BoxButtonClick(TSeqManager& strip, int box);

// Idle colours after Stop and a load: slot 1 Current, the others by caption.
void StopReset(TSeqManager& strip);
// Colours while playing (the pointer): the slot in play Current, every other Assigned.
void PaintSlotInPlay(TSeqManager& strip, int playedBox);

// The manual-entry cursor of note track `track` at (box, step): the cell left behind returns
// to Empty if still Selected (at step 1: step 16 of every box), then the cell turns Selected.
void ApplyEntryCursor(TCellGrid& grid, int track, int box, int step);

}  // namespace qv
