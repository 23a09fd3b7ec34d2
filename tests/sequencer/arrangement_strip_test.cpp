/*
 * Calls the strip's click and paint functions one after another on a default TSeqManager and
 * checks the captions and colours they leave. The functions number slots from 1 while Slots counts
 * from 0, so slot k is read as Slots[k - 1]. SlotClick gathers slots into a selection, and
 * BoxButtonClick then writes its box number into them and returns whether there was anything to
 * fill, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "sequencer/arrangement.h"

using namespace qv;

TEST(ArrangementStrip, SelectedSlotsGetTheBoxOnce) {
  TSeqManager strip;
  for (int k : {7, 8, 9}) SlotClick(strip, k);
  EXPECT_TRUE(BoxButtonClick(strip, 3));
  for (int k : {7, 8, 9}) {
    EXPECT_EQ(strip.Slots[k - 1].Caption, "3");
    EXPECT_EQ(strip.Slots[k - 1].Color, clSlotBox);
  }
  // The default song fills slots 1 to 6, so filling 7 to 9 lengthens it to 9.
  EXPECT_EQ(SelManBxs(strip), 9);
  // The first box button used up the selection, so this one finds none and slot 7 keeps "3".
  EXPECT_FALSE(BoxButtonClick(strip, 5));
  EXPECT_EQ(strip.Slots[6].Caption, "3");
}

TEST(ArrangementStrip, BoxButtonWithoutAClickedSlotDoesNothing) {
  TSeqManager strip;
  const TSeqManager before = strip;
  EXPECT_FALSE(BoxButtonClick(strip, 2));
  for (int k = 0; k < kSlots; ++k) EXPECT_EQ(strip.Slots[k].Caption, before.Slots[k].Caption);
}

TEST(ArrangementStrip, DoubleClickClears) {
  TSeqManager strip;
  SlotClick(strip, 4);
  SlotDblClick(strip, 4);
  EXPECT_EQ(strip.Slots[3].Caption, "<");
  EXPECT_EQ(strip.Slots[3].Color, clSlotFree);
  EXPECT_EQ(strip.Slots[4].Caption, "5");
  // The count ends before the first "<", so it falls to 3 although slot 5 still holds its box.
  EXPECT_EQ(SelManBxs(strip), 3);
  EXPECT_EQ(strip.Rutanr, kNoSlot);

  // Slot 1 is never emptied: a double click gives it box 1 instead of "<".
  strip.Slots[0].Caption = "5";
  SlotDblClick(strip, 1);
  EXPECT_EQ(strip.Slots[0].Caption, "1");
  EXPECT_EQ(strip.Slots[0].Color, clSlotCurrent);
}

TEST(ArrangementStrip, Slot1TakesABoxLikeTheOthers) {
  TSeqManager strip;
  SlotClick(strip, 1);
  EXPECT_TRUE(BoxButtonClick(strip, 5));
  EXPECT_EQ(strip.Slots[0].Caption, "5");
  EXPECT_EQ(strip.Slots[0].Color, clSlotBox);
}

TEST(ArrangementStrip, ResetMarkBoxLeavesSlot1Selected) {
  TSeqManager strip;
  for (int k : {1, 2, 18}) SlotClick(strip, k);
  ResetMarkBox(strip);
  EXPECT_EQ(strip.Slots[0].Color, clSlotSelected);
  EXPECT_EQ(strip.Slots[1].Color, clSlotFree);
  EXPECT_EQ(strip.Slots[17].Color, clSlotFree);
  // Slot 3 was not clicked, so it keeps its box colour.
  EXPECT_EQ(strip.Slots[2].Color, clSlotBox);
}

TEST(ArrangementStrip, SelectionBeforeADoubleClickStaysForTheNextClick) {
  TSeqManager strip;
  SlotClick(strip, 10);
  SlotClick(strip, 20);
  // Only slot 20 leaves the selection; slot 10 stays in it and is filled together with slot 30
  // below.
  SlotDblClick(strip, 20);
  SlotClick(strip, 30);
  EXPECT_TRUE(BoxButtonClick(strip, 2));
  EXPECT_EQ(strip.Slots[9].Caption, "2");
  EXPECT_EQ(strip.Slots[29].Caption, "2");
  EXPECT_EQ(strip.Slots[19].Caption, "<");
}

TEST(ArrangementStrip, IdleAndPlayingColours) {
  TSeqManager strip;
  PaintSlotInPlay(strip, 3);
  EXPECT_EQ(strip.Slots[2].Color, clSlotCurrent);
  EXPECT_EQ(strip.Slots[0].Color, clSlotBox);
  EXPECT_EQ(strip.Slots[40].Color, clSlotBox);  // "<" slots too
  StopReset(strip);
  EXPECT_EQ(strip.Slots[0].Color, clSlotCurrent);
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(strip.Slots[k - 1].Color, clSlotBox);
  for (int k = 7; k <= kSlots; ++k) EXPECT_EQ(strip.Slots[k - 1].Color, clSlotFree);
}
