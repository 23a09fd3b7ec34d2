/*
 * Carries one box from drag to drop: CopyParams copies its cells and raises one kind flag, which
 * PasteBox checks and uses up, so each capture pastes at most once.
 */
#include "edit/box_clipboard.h"

#include "grid/cell_marks.h"

namespace qv {

// With 12 tracks to a box, 17 gives box 2, track 6: a beat track, so captions left from an earlier
// note box stay in the clipboard unread.
void CopyParams(TBoxClipboard& clip, const TProject& project, int Boxnr) {
  if (Boxnr < 0 || Boxnr >= kBoxes * kTracks) return;
  const int box = Boxnr / kTracks + 1;
  const int track = Boxnr % kTracks + 1;
  clip.Tr1_4 = IsNoteTrack(track);
  clip.Tr5_12 = !clip.Tr1_4;
  for (int s = 1; s <= kSteps; ++s) {
    const TCell& cell = project.Grid.at(box, track, s);
    clip.Clr[s - 1] = cell.Color;
    if (clip.Tr1_4) {
      clip.Txt[s - 1] = cell.Caption;
      clip.Hint[s - 1] = cell.Hint;
    }
  }
}

bool PasteBox(TBoxClipboard& clip, TProject& project, int track, int box) {
  if (box < 1 || box > kBoxes) return false;
  const bool note = IsNoteTrack(track);
  // A refused paste returns before the flags are cleared, so the captured box can still be dropped
  // elsewhere.
  if (!(note ? clip.Tr1_4 : IsBeatTrack(track) && clip.Tr5_12)) return false;
  clip.Tr1_4 = false;
  clip.Tr5_12 = false;
  for (int s = 1; s <= kSteps; ++s) {
    TCell& cell = project.Grid.at(box, track, s);
    if (note) {
      cell.Caption = clip.Txt[s - 1];
      cell.Hint = clip.Hint[s - 1];
    }
    // An Empty cell takes the background of the track it lands on.
    const TColor color = clip.Clr[s - 1];
    cell.Color = MarkOf(color, track) == CellMark::Empty ? TrackBackground(track) : color;
  }
  return true;
}

}  // namespace qv
