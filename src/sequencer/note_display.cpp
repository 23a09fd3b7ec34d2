/*
 * Maps a note to its display marks through ever narrower ranges.
 */
#include "sequencer/note_display.h"

namespace qv {

TNoteMarks NoteMarks(int n) {
  TNoteMarks m;
  if (n < 12 || n > 108) return m;
  m.MainKey = n;
  if (n >= 24 && n <= 96) m.LargeKey = n;
  if (n >= 36 && n <= 88) {
    const int pc = n % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    // Note 61 (pc 1) takes the head of 60.
    m.StaffHead = black ? n - 1 : n;
  }
  return m;
}

}  // namespace qv
