#include "edit/cast.h"

#include <algorithm>

#include "edit/box_copy.h"
#include "edit/note_cells.h"

namespace qv {

namespace {

// Copies `count` steps from (srcBox, srcStep..) onto (dstBox, dstStep..): all colours first,
// then the notes of the cells that became Note, moved by the cast number. Other cells keep
// their own caption and hint; step keys stay.
void CastSteps(TProject& project, int track, int srcBox, int srcStep, int dstBox, int dstStep, int count) {
  TCellGrid& grid = project.Grid;
  for (int k = 0; k < count; ++k)
    grid.at(dstBox, track, dstStep + k).Color = grid.at(srcBox, track, srcStep + k).Color;
  const int cast = project.Note(track).CastNumber;
  for (int k = 0; k < count; ++k) {
    TCell& dst = grid.at(dstBox, track, dstStep + k);
    if (dst.Color != clNote) continue;
    const std::optional<int> note = NoteOfCell(grid.at(srcBox, track, srcStep + k));
    if (note) {
      WriteNoteCell(dst, MoveNote(*note, cast));
    } else {
      ClearNoteCell(dst, track);  // a Note without a number cannot be cast
    }
  }
}

// Layout 5 re-repeats like 4: boxes 1-4 onto 5-8.
void ReRepeat(TProject& project, int track, int sequence) {
  CopyByLayout(project, track, sequence == 5 ? 4 : sequence);
}

}  // namespace

void CastWholeBox(TProject& project, int track, int source) {
  if (!IsValidNoteTrack(track) || (source != 1 && source != 3)) return;
  CastSteps(project, track, source, 1, source + 1, 1, kSteps);
  const int sequence = project.Note(track).Sequence;
  if (sequence == 1 || sequence == 2) {
    if (source == 1)
      for (int to : {4, 6, 8}) CopyBox(project, track, 2, to);
  } else if (sequence >= 3 && sequence <= 5) {
    ReRepeat(project, track, 4);
  }
}

void CastHalfBox(TProject& project, int track, int box) {
  if (!IsValidNoteTrack(track) || box < 1 || box > 4) return;
  CastSteps(project, track, box, 1, box, 9, kSteps / 2);
  const int sequence = project.Note(track).Sequence;
  if (sequence >= box && sequence <= 5) ReRepeat(project, track, sequence);
}

void ApplyCast(TProject& project, int track) {
  if (!IsValidNoteTrack(track)) return;
  const TNoteTrack& t = project.Note(track);
  if (t.CastMode == kHalfCast) {
    const int last = IsValidSequence(t.Sequence) ? std::min(t.Sequence, 4) : 0;
    for (int box = 1; box <= last; ++box) CastHalfBox(project, track, box);
  } else if (t.CastMode == kWholeCast) {
    CastWholeBox(project, track, 1);
    CastWholeBox(project, track, 3);
  }
}

}  // namespace qv
