#include "generate/random_entry.h"

#include <algorithm>

#include "edit/note_cells.h"

namespace qv {

namespace {

constexpr int kMaxChordRange = 13;  // offsets 0..12
constexpr int kMaxScaleRange = 17;  // offsets 0..16

// Bit k set: offset k is drawn again.
constexpr unsigned Bits(std::initializer_list<int> offsets) {
  unsigned m = 0;
  for (int o : offsets) m |= 1u << o;
  return m;
}
constexpr unsigned kRejectChordMajor = Bits({1, 2, 3, 4, 6, 8, 10, 11});
constexpr unsigned kRejectChordMinor = Bits({1, 2, 3, 4, 6, 9, 10, 11});
constexpr unsigned kRejectScaleMajor = Bits({1, 3, 6, 8, 10, 13, 15});
constexpr unsigned kRejectScaleMinor = Bits({1, 4, 6, 9, 11, 13, 16});

}  // namespace

bool IsRejectedOffset(bool chord, int keyIndex, int offset) {
  if (offset < 0 || offset > 16) return false;
  const bool major = KeyOf(keyIndex) == 0;
  const unsigned mask = chord ? (major ? kRejectChordMajor : kRejectChordMinor)
                              : (major ? kRejectScaleMajor : kRejectScaleMinor);
  return (mask >> offset) & 1u;
}

int StepKeyOfOffset(bool chord, int keyIndex, int offset) {
  const int key = KeyOf(keyIndex);
  if (!chord) return key;
  // Major key: I, IV, V and the octave carry major triads, vi a minor one.
  // Natural minor: VI carries a major triad, i, iv, v and the octave minor ones.
  if (key == 0) return (offset == 0 || offset == 5 || offset == 7 || offset == 12) ? 0 : 1;
  return offset == 8 ? 0 : 1;
}

int DrawRange(const TNoteTrack& track) {
  return track.Chords ? std::clamp(track.Rndnr_1, 1, kMaxChordRange)
                      : std::clamp(track.Rndnr_2, 1, kMaxScaleRange);
}

int RootNote(const TNoteTrack& track) { return std::clamp(track.RootIndex, 0, 96) + 12; }

std::optional<int> EnterRoot(TProject& project, int track, int box, TRandom& rng) {
  if (!IsValidNoteTrack(track) || !IsValidBox(box)) return std::nullopt;
  TNoteTrack& t = project.Note(track);
  const int root = RootNote(t);
  std::optional<int> last;
  // The Up and the Down pass draw alike: each cell's note is drawn on its own, so the
  // direction does not shape the box and one pass serves both.
  for (int s = 1; s <= kSteps; ++s) {
    TCell& cell = project.Grid.at(box, track, s);
    int& item = t.Keys[StepKeyIndex(box, s)];
    if (cell.Color != clSelected) {
      item = 0;
      continue;
    }
    const int range = DrawRange(t);
    int offset;
    do {
      offset = std::clamp(rng.Random(range), 0, range - 1);
    } while (IsRejectedOffset(t.Chords, t.KeyIndex, offset));
    item = StepKeyOfOffset(t.Chords, t.KeyIndex, offset);
    WriteNoteCell(cell, root + offset);
    last = root + offset;
  }
  return last;
}

}  // namespace qv
