/*
 * Edits the strip in two stages joined by colour: a click paints a slot Selected and stores its
 * zero-based index in Rutanr, then a box button captions the painted slots. Captions hold the song
 * itself, so its length and the idle colours are read back from them.
 */
#include "sequencer/arrangement.h"

namespace qv {

int SlotBox(const TSlot& slot) {
  const std::string& c = slot.Caption;
  if (c.size() == 1 && c[0] >= '1' && c[0] <= '8') return c[0] - '0';
  return 0;
}

bool IsEndMark(const TSlot& slot) { return slot.Caption == "<"; }

int SelManBxs(const TSeqManager& strip) {
  // Slot 1 is not tested, so the result is at least 1; a first "<" in slot 5 gives 4.
  for (int k = 2; k <= kSlots; ++k)
    if (IsEndMark(strip.Slots[k - 1])) return k - 1;
  return kSlots;  // the fixed end marker after slot 65
}

void SelectRuta(TSeqManager& strip, int Rutanr) {
  if (Rutanr < 0 || Rutanr > 64) return;
  strip.Slots[Rutanr].Color = clSlotSelected;
}

void ResetRuta(TSeqManager& strip, int Rutanr) {
  if (Rutanr == 0) {
    strip.Slots[0] = TSlot{clSlotCurrent, "1"};
  } else if (Rutanr >= 1 && Rutanr <= 64) {
    strip.Slots[Rutanr] = TSlot{clSlotFree, "<"};
  }
  strip.Rutanr = kNoSlot;
}

void SelectBoxnr(TSeqManager& strip, int SBoxnr) {
  if (SBoxnr < 0 || SBoxnr > 7) return;
  for (TSlot& s : strip.Slots) {
    // Colour alone decides, so after clicks on slots 3 and 5, box button 2 writes "2" into both.
    if (s.Color != clSlotSelected) continue;
    s.Caption = std::to_string(SBoxnr + 1);
    // Dropping the Selected colour keeps the next box button from overwriting this slot.
    s.Color = clSlotBox;
  }
}

void ResetMarkBox(TSeqManager& strip) {
  for (int k = 2; k <= kSlots; ++k)
    if (strip.Slots[k - 1].Color == clSlotSelected) strip.Slots[k - 1].Color = clSlotFree;
}

void SlotClick(TSeqManager& strip, int slot) {
  if (slot < 1 || slot > kSlots) return;
  strip.Rutanr = slot - 1;
  SelectRuta(strip, strip.Rutanr);
}

void SlotDblClick(TSeqManager& strip, int slot) {
  if (slot < 1 || slot > kSlots) return;
  ResetRuta(strip, slot - 1);
  strip.Rutanr = kNoSlot;
}

bool BoxButtonClick(TSeqManager& strip, int box) {
  if (strip.Rutanr >= kNoSlot) return false;
  strip.SBoxnr = box - 1;
  SelectBoxnr(strip, strip.SBoxnr);
  strip.Rutanr = kNoSlot;
  return true;
}

void StopReset(TSeqManager& strip) {
  for (int k = 2; k <= kSlots; ++k) {
    TSlot& s = strip.Slots[k - 1];
    s.Color = IsEndMark(s) ? clSlotFree : clSlotBox;
  }
  strip.Slots[0].Color = clSlotCurrent;
}

void PaintSlotInPlay(TSeqManager& strip, int playedBox) {
  for (int k = 1; k <= kSlots; ++k) strip.Slots[k - 1].Color = (k == playedBox) ? clSlotCurrent : clSlotBox;
}

void ApplyEntryCursor(TCellGrid& grid, int track, int box, int step) {
  if (!IsNoteTrack(track) || box < 1 || box > kBoxes || step < 1 || step > kSteps) return;
  const TColor empty = TrackBackground(track);
  auto leave = [&](TCell& c) {
    // A cell recoloured since the cursor came keeps its new colour.
    if (c.Color == clSelected) c.Color = empty;
  };
  if (step == 1) {
    // The step before may lie in any box, so the last step of each is checked.
    for (int b = 1; b <= kBoxes; ++b) leave(grid.at(b, track, kSteps));
  } else {
    leave(grid.at(box, track, step - 1));
  }
  grid.at(box, track, step).Color = clSelected;
}

}  // namespace qv
