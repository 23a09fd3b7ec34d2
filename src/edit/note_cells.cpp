/*
 * Keeps a cell's number, name and colour in step: writing and clearing set all three, while
 * reading parses the caption alone.
 */
#include "edit/note_cells.h"

#include "song/note_names.h"
#include "song/text_lines.h"

namespace qv {

int FoldNote(long long note) {
  // The % operator keeps the sign of a negative v, hence the added 12 and second %.
  auto mod12 = [](long long v) { return static_cast<int>(((v % 12) + 12) % 12); };
  // Whole octaves keep the note's name: 5 becomes 12 + 5 = 17, and 130 becomes 116 + 2 = 118.
  if (note < 12) return 12 + mod12(note - 12);
  if (note > 127) return 116 + mod12(note - 116);
  return static_cast<int>(note);
}

std::optional<int> NoteOfCell(const TCell& cell) { return ParseInt(cell.Caption); }

void WriteNoteCell(TCell& cell, int note) {
  cell.Hint = NoteName(note);
  cell.Caption = std::to_string(note);
  cell.Color = clNote;
}

void ClearNoteCell(TCell& cell, int track) {
  cell.Color = TrackBackground(track);
  cell.Caption.clear();
  cell.Hint.clear();
}

}  // namespace qv
