/*
 * Builds the chord and bass tracks from the melody's notes. Each Create function first settles
 * root and key, then clears the target track, has it filled, and finally empties the even steps.
 * The fill either takes over the melody's notes or selects the cells under them and leaves the
 * pitches to random note entry. The Set functions read the target's root, key and ranges as they
 * stand, so these must be right before the call.
 */
#include "generate/track_builders.h"

#include "edit/note_cells.h"
#include "generate/random_entry.h"
#include "generate/randomize.h"

namespace qv {

namespace {

// The stored position is the negated volume: -80 stands for volume 80.
constexpr int kChordVolumePos = -80;

// Calls f(melodyCell, targetCell, stepKeyIndex) for the 128 steps in song order.
template <typename F>
void ForEachStep(TProject& project, int target, F f) {
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s)
      f(project.Grid.at(b, kMelodyTrack, s), project.Grid.at(b, target, s), StepKeyIndex(b, s));
}

// Free mode: Selected under the melody's notes, Empty elsewhere, then all eight boxes drawn.
std::optional<int> FreeCells(TProject& project, int target, TRandom& rng) {
  // Random entry works on Selected cells, so the melody's rhythm decides where notes can land. All
  // eight boxes are drawn, whatever the track's Sequence says, because the melody may differ in
  // each.
  const TColor empty = TrackBackground(target);
  ForEachStep(project, target,
              [&](const TCell& m, TCell& c, int) { c.Color = m.Color == clNote ? clSelected : empty; });
  std::optional<int> last;
  for (int b = 1; b <= kBoxes; ++b)
    if (std::optional<int> note = EnterRoot(project, target, b, rng)) last = note;
  return last;
}

void ClearTrack(TProject& project, int track) {
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) ClearNoteCell(project.Grid.at(b, track, s), track);
}

void ClearEvenSteps(TProject& project, int track) {
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 2; s <= kSteps; s += 2) ClearNoteCell(project.Grid.at(b, track, s), track);
}

}  // namespace

std::optional<int> SetChordCells(TProject& project, bool melody, TRandom& rng) {
  TNoteTrack& chords = project.Note(kChordTrack);
  if (!melody) {
    // Rndnr_2 is left alone here, unlike in the free bass mode. A positive range with ScaleWidth
    // 12 becomes 8.
    chords.Rndnr_1 = chords.Rndnr_1 > 0 ? chords.ScaleWidth - 4 : 1;
    return FreeCells(project, kChordTrack, rng);
  }
  const int key = KeyOf(chords.KeyIndex);
  const TColor empty = TrackBackground(kChordTrack);
  ForEachStep(project, kChordTrack, [&](const TCell& m, TCell& c, int k) {
    if (m.Color != clNote) {
      // Just the colour changes, so old caption and hint would remain if CreateChordTrack had not
      // cleared the track before.
      c.Color = empty;
      return;
    }
    c.Color = clNote;
    // The text is copied unmoved: the chord cell keeps the melody's note number even when track
    // 3's root lies an octave lower.
    c.Caption = m.Caption;
    c.Hint = m.Hint;
    chords.Keys[k] = key;
  });
  return std::nullopt;
}

std::optional<int> SetBassCells(TProject& project, bool melody, TRandom& rng) {
  TNoteTrack& bass = project.Note(kBassTrack);
  if (!melody) {
    UpdateDrawRanges(bass, 4);
    return FreeCells(project, kBassTrack, rng);
  }
  // With root index 40 on the melody and 4 on the bass, subNr is 36 and each note is moved by -36.
  const int subNr = project.Note(kMelodyTrack).RootIndex - bass.RootIndex;
  const int key = KeyOf(bass.KeyIndex);
  const TColor empty = TrackBackground(kBassTrack);
  std::optional<int> last;
  ForEachStep(project, kBassTrack, [&](const TCell& m, TCell& c, int k) {
    if (m.Color != clNote) {
      c.Color = empty;
      return;
    }
    if (const std::optional<int> note = NoteOfCell(m)) {
      const int n = MoveNote(*note, -subNr);
      WriteNoteCell(c, n);
      bass.Keys[k] = key;
      last = n;
    } else {
      ClearNoteCell(c, kBassTrack);  // a melody Note without a number gives no bass note
    }
  });
  return last;
}

std::optional<int> CreateChordTrack(TProject& project, bool melody, TRandom& rng) {
  const TNoteTrack& lead = project.Note(kMelodyTrack);
  TNoteTrack& chords = project.Note(kChordTrack);
  chords.Chords = true;
  // A root already equal to the melody's or an octave below it is kept. For a melody root of 30,
  // both 30 and 18 stay and 25 becomes 18; a melody root below 12 has no octave beneath it and is
  // used as it is.
  if (chords.RootIndex != lead.RootIndex && chords.RootIndex != lead.RootIndex - 12)
    chords.RootIndex = lead.RootIndex < 12 ? lead.RootIndex : lead.RootIndex - 12;
  chords.KeyIndex = lead.KeyIndex;
  ClearTrack(project, kChordTrack);
  const std::optional<int> last = SetChordCells(project, melody, rng);
  // Has to follow the fill, which writes even steps too. The step keys of the emptied cells stay.
  ClearEvenSteps(project, kChordTrack);
  chords.VolumePos = kChordVolumePos;
  return last;
}

std::optional<int> CreateBassTrack(TProject& project, bool melody, TRandom& rng) {
  const TNoteTrack& lead = project.Note(kMelodyTrack);
  TNoteTrack& bass = project.Note(kBassTrack);
  bass.RootIndex = 0;
  // The largest drop that fits wins: a melody root of 40 gives 4, 30 gives 6 and 15 gives 3. Below
  // 12 none fits and the root stays 0. SetBassCells derives its shift from this value, so it must
  // be set first.
  for (int down : {36, 24, 12})
    if (lead.RootIndex - down >= 0) {
      bass.RootIndex = lead.RootIndex - down;
      break;
    }
  bass.KeyIndex = lead.KeyIndex;
  ClearTrack(project, kBassTrack);
  const std::optional<int> last = SetBassCells(project, melody, rng);
  ClearEvenSteps(project, kBassTrack);
  return last;
}

}  // namespace qv
