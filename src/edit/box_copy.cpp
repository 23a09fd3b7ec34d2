/*
 * Replicates boxes within one track; CopyByLayout feeds CopyBox the pairs of a repeat layout, and
 * as no layout writes a box it also reads from, each repeat matches its source as it stood before
 * the call.
 */
#include "edit/box_copy.h"

#include "edit/note_cells.h"

namespace qv {

void CopyBox(TProject& project, int track, int from, int to) {
  if (track < 1 || track > kTracks || !IsValidBox(from) || !IsValidBox(to) || from == to) return;
  TCellGrid& grid = project.Grid;
  if (IsBeatTrack(track)) {
    for (int s = 1; s <= kSteps; ++s) grid.at(to, track, s).Color = grid.at(from, track, s).Color;
    return;
  }
  for (int s = 1; s <= kSteps; ++s) {
    const TCell& src = grid.at(from, track, s);
    TCell& dst = grid.at(to, track, s);
    dst.Color = src.Color;
    dst.Caption = src.Caption;
    dst.Hint = src.Hint;
  }
  // Beat tracks have returned by now, so Note(track) is asked for note tracks only.
  StepKeys& keys = project.Note(track).Keys;
  for (int s = 1; s <= kSteps; ++s) keys[StepKeyIndex(to, s)] = keys[StepKeyIndex(from, s)];
}

void CopyByLayout(TProject& project, int track, int sequence) {
  for (const TBoxPair& p : LayoutCopies(sequence)) CopyBox(project, track, p.From, p.To);
}

}  // namespace qv
