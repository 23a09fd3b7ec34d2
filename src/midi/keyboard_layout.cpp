/*
 * Computes the geometry, colours, captions and staff positions of two piano keyboards from MIDI
 * note numbers. KeyRect places a key by octave and pitch class, and NoteAt searches those same
 * rectangles, so drawing and hit testing agree. IsBlackKey decides the natural or sharp case for
 * nearly everything else.
 */
#include "midi/keyboard_layout.h"

#include <array>

namespace qv {
namespace {

// Left edge of each pitch class within an octave of seven white keys, in white-key widths
// (naturals) and in pixels of the main keyboard (sharps).
constexpr int kWhiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
// C# starts at 20 and is 18 wide, so it straddles the edge between C and D at 28.
constexpr int kMainBlackLeft[12] = {0, 20, 0, 48, 0, 0, 104, 0, 132, 0, 160, 0};

constexpr TKeyboardGeometry kMain{kMainFirst, kMainLast, 28, 59, 18, 46, false};
constexpr TKeyboardGeometry kLarge{kLargeFirst, kLargeLast, 72, 447, 46, 290, true};

}  // namespace

// The second modulo keeps the index in range for negative notes: -1 gives 11, a natural.
bool IsBlackKey(int note) { return kWhiteIndex[((note % 12) + 12) % 12] < 0; }

TKeyRect TKeyboardGeometry::KeyRect(int note) const {
  if (note < First || note > Last) return {};
  const int octave = (note - First) / 12;  // both keyboards start at a C
  const int pc = note % 12;
  const int octaveW = 7 * WhiteW;
  if (!IsBlackKey(note)) return {octave * octaveW + kWhiteIndex[pc] * WhiteW, 0, WhiteW, WhiteH};
  if (!Large) return {octave * octaveW + kMainBlackLeft[pc], 0, BlackW, BlackH};
  // The note below a sharp is a natural, so this recursion goes one level deep. On the large
  // keyboard note 37 gets 504 + 51 = 555.
  const int below = KeyRect(note - 1).X;
  return {below + ((note >= 37 && note <= 63) ? 51 : 52), 0, BlackW, BlackH};
}

int TKeyboardGeometry::NoteAt(int x, int y) const {
  for (int n = First; n <= Last; ++n)
    if (IsBlackKey(n) && KeyRect(n).Contains(x, y)) return n;
  for (int n = First; n <= Last; ++n)
    if (!IsBlackKey(n) && KeyRect(n).Contains(x, y)) return n;
  return -1;
}

const TKeyboardGeometry& MainKeyboard() { return kMain; }
const TKeyboardGeometry& LargeKeyboard() { return kLarge; }

TColor MainBaseColor(int note) {
  if (IsBlackKey(note)) return clKeyBlack;
  if (note < 36) return clKeyLow;
  if (note > 88) return clKeyHigh;
  return clKeyWhite;
}

TColor LargeBaseColor(int note) { return IsBlackKey(note) ? clKeyBlack : clKeyWhite; }

std::string KeyCaption(int note) {
  if (note % 12 != 0 || note < 12) return {};
  std::string caption = "C";
  caption += std::to_string(note / 12 - 1);
  return caption;
}

std::string KeyHint(int note) {
  static const char* const kPitch[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::string hint = "MIDI Note #";
  hint += std::to_string(note);
  hint += "\r\n";
  hint += kPitch[note % 12];
  hint += std::to_string(note / 12 - 2);
  return hint;
}

int StaffHead(int note) {
  if (note < 36 || note > 88) return -1;
  // No two sharps are adjacent, so note - 1 is a natural: 61 gives 60.
  return IsBlackKey(note) ? note - 1 : note;
}

int StaffHeadNote(int k) {
  // Every key lit or restored asks: the naturals 36..88 are counted once.
  static const std::array<int, kStaffHeads> heads = [] {
    // Four octaves from 36 give 28 naturals, and 84, 86 and 88 make 31, which fills the array
    // exactly.
    std::array<int, kStaffHeads> h{};
    int seen = 0;
    for (int n = 36; n <= 88 && seen < kStaffHeads; ++n)
      if (!IsBlackKey(n)) h[static_cast<std::size_t>(seen++)] = n;
    return h;
  }();
  return k >= 0 && k < kStaffHeads ? heads[static_cast<std::size_t>(k)] : -1;
}

int StaffHeadTop(int k) { return 120 - 4 * k; }

}  // namespace qv
