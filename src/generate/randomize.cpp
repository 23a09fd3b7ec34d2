/*
 * Fills one track of the song grid with random content and does so again when a generator setting
 * changes. A note track is first marked Selected throughout, then thinned and given notes box by
 * box; a beat track gets beats directly and is thinned the same way. Drawing covers just the boxes
 * the layout generates, so CopyByLayout has to come last. The draw ranges are kept in the track,
 * so a range update before a run carries over into it.
 */
#include "generate/randomize.h"

#include <algorithm>

#include "edit/box_copy.h"
#include "edit/cast.h"
#include "edit/note_cells.h"
#include "edit/transpose.h"
#include "generate/random_entry.h"

namespace qv {

namespace {

constexpr int kMaxThinning = 20;  // the Density control's range; a typed value stays bounded

int ThinningDraws(int density) { return std::clamp(-density, 0, kMaxThinning); }

// Each draw picks one of the box's 16 cells, with replacement.
template <typename Clear>
void ThinBox(int density, TRandom& rng, Clear clear) {
  // Density -5 makes five draws, but a cell drawn twice counts twice, so fewer than five may be
  // emptied; 0 or a positive density draws nothing.
  for (int n = ThinningDraws(density); n > 0; --n) clear(std::clamp(rng.Random(kSteps), 0, kSteps - 1) + 1);
}

}  // namespace

void UpdateDrawRanges(TNoteTrack& track, int offset) {
  // The old value picks the branch, so repeated calls can alternate: with ScaleWidth 3 and offset
  // 4, a positive range becomes -1, then 1, then -1 again.
  track.Rndnr_1 = track.Rndnr_1 > 0 ? track.ScaleWidth - offset : 1;
  track.Rndnr_2 = track.ScaleWidth;
}

std::optional<int> RandomizeNoteTrack(TProject& project, int track, TRandom& rng) {
  if (!IsValidNoteTrack(track)) return std::nullopt;
  TNoteTrack& t = project.Note(track);
  const int sequence = t.Sequence;
  if (!IsValidSequence(sequence)) return std::nullopt;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      TCell& cell = project.Grid.at(b, track, s);
      ClearNoteCell(cell, track);
      // Set after ClearNoteCell, which leaves a cell Empty and would undo the selection.
      cell.Color = clSelected;
    }
  t.Keys.fill(0);
  std::optional<int> last;
  for (int b = 1; b <= GeneratedBoxes(sequence); ++b) {
    ThinBox(t.Density, rng, [&](int step) { ClearNoteCell(project.Grid.at(b, track, step), track); });
    // Once per run, as a repeat for each box could flip a narrow range back and forth.
    if (b == 1) UpdateDrawRanges(t, 4);
    if (std::optional<int> note = EnterRoot(project, track, b, rng)) last = note;
  }
  CopyByLayout(project, track, sequence);
  return last;
}

void RandomizeBeatTrack(TProject& project, int track, TRandom& rng) {
  if (!IsBeatTrack(track)) return;
  const TBeatTrack& t = project.Beat(track);
  const int sequence = t.Sequence;
  if (!IsValidSequence(sequence)) return;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) project.Grid.at(b, track, s).Color = clBeat;
  const TColor empty = TrackBackground(track);
  for (int b = 1; b <= GeneratedBoxes(sequence); ++b)
    ThinBox(t.Density, rng, [&](int step) { project.Grid.at(b, track, step).Color = empty; });
  CopyByLayout(project, track, sequence);
}

std::optional<int> Randomize(TProject& project, int track, TRandom& rng) {
  if (IsBeatTrack(track)) {
    RandomizeBeatTrack(project, track, rng);
    return std::nullopt;
  }
  return RandomizeNoteTrack(project, track, rng);
}

std::optional<int> Create(TProject& project, int track, TRandom& rng) {
  if (!IsValidNoteTrack(track)) return Randomize(project, track, rng);
  UpdateDrawRanges(project.Note(track), 4);
  const std::optional<int> last = RandomizeNoteTrack(project, track, rng);
  if (project.Note(track).CastMode != kNoCast) ApplyCast(project, track);
  return last;
}

std::optional<int> ChangeSeq(TProject& project, int track, TRandom& rng) {
  return Randomize(project, track, rng);
}

std::optional<int> WidthChange(TProject& project, int track, TRandom& rng) {
  if (!IsValidNoteTrack(track)) return std::nullopt;
  // The run updates again with offset 4, starting from this result: from a positive range,
  // ScaleWidth 10 gives 3 and then 6, while ScaleWidth 5 gives -2 and then 1.
  UpdateDrawRanges(project.Note(track), 7);
  return RandomizeNoteTrack(project, track, rng);
}

TRootChange RootChange(TProject& project, int track, int rootIndex, TRandom& rng) {
  TRootChange result;
  if (!IsValidNoteTrack(track)) return result;
  TNoteTrack& t = project.Note(track);
  // Read before RootIndex is overwritten, since Diff is the new root note minus this one.
  const int oldRoot = RootNote(t);
  t.RootIndex = std::clamp(rootIndex, 0, 96);
  if (TrackHasNotes(project, track)) {
    result.Transposed = true;
    result.Diff = RootNote(t) - oldRoot;
    TransposeTrack(project, track, result.Diff);
  } else {
    result.LastNote = RandomizeNoteTrack(project, track, rng);
  }
  return result;
}

}  // namespace qv
