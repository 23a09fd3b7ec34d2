/*
 * Both public functions run one shared walk over the track's cells in all boxes and differ just in
 * first step and stride.
 */
#include "edit/track_clear.h"

namespace qv {
namespace {

void EmptyCell(TCell& cell, int track) {
  cell.Color = TrackBackground(track);
  if (IsNoteTrack(track)) {
    cell.Caption.clear();
    cell.Hint.clear();
  }
}

void EmptySteps(TProject& project, int track, int firstStep, int stride) {
  // Track 0 and numbers outside the grid return before any cell is addressed.
  if (track < 1 || track > kTracks) return;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = firstStep; s <= kSteps; s += stride) EmptyCell(project.Grid.at(b, track, s), track);
}

}  // namespace

void ResetTrack(TProject& project, int track) { EmptySteps(project, track, 1, 1); }

void DivideTrack(TProject& project, int track) { EmptySteps(project, track, 2, 2); }

}  // namespace qv
