/*
 * Checks the tempo and play-length arithmetic with worked values, from the step interval in
 * milliseconds to the cell totals, gauge maximum and texts derived from it. SeqMath takes its slot
 * count from the strip, so the expected totals rest on the default six slots. The last test covers
 * the click functions, which return the new value and keep no state.
 */
#include "sequencer/play_length.h"

#include <gtest/gtest.h>

#include "sequencer/arrangement.h"
#include "sequencer/tempo.h"

using namespace qv;

TEST(Tempo, IntervalTableWithTiesToEven) {
  struct Case {
    int whole, tenths, interval;
  };
  // The interval is 15000 / BPM: 240 gives 62.5 and 48 gives 312.5, which round down to even,
  // while 16 gives 937.5 and rounds up to 938.
  const Case cases[] = {{90, 0, 167}, {120, 0, 125}, {15, 0, 1000}, {15, 1, 993}, {240, 9, 62},
                        {16, 0, 938}, {48, 0, 312},  {80, 0, 188},  {240, 0, 62}};
  for (const Case& c : cases)
    EXPECT_EQ(ComputeTempo(c.whole, c.tenths).Interval, c.interval) << c.whole << "." << c.tenths;
}

TEST(Tempo, RoundHalfEvenAndTexts) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5000001), 3);
  EXPECT_EQ(TempoText(120, 5), "120,5");
  EXPECT_EQ(BoxSecondsText(ComputeTempo(90, 0).LT16s), "2.700");
  // The tempo stops at the ends of its range, 15 and 240, instead of passing them.
  EXPECT_EQ(TempoArrowKey(240, false, false, true), 240);
  EXPECT_EQ(TempoArrowKey(15, false, true, false), 15);
  EXPECT_EQ(TempoArrowKey(100, true, false, true), 100);
  EXPECT_EQ(TempoArrowKey(100, false, false, true), 101);
}

TEST(PlayLength, WorkedExamples) {
  TSeqManager strip;  // slots 1-6
  struct Case {
    int repeat, delay, interval, totCells, gaugeMax;
    const char* label;
  };
  // TotCells is repeat * 6 slots * 16 steps + 1, so two repeats give 193. The delay adds its whole
  // steps: 3000 / 125 = 24 makes the gauge 217, and 217 * 125 ms is the 27 s of the label.
  const Case cases[] = {{1, 1, 167, 97, 102, "0 min 17 s"},
                        {2, 3, 125, 193, 217, "0 min 27 s"},
                        {10, 1, 167, 961, 966, "2 min 41 s"},
                        {0, 1, 167, 1, 6, "  Repeat"}};
  for (const Case& c : cases) {
    const TPlayLength r = SeqMath(strip, c.repeat, c.delay, c.interval);
    EXPECT_EQ(r.TotCells, c.totCells) << c.repeat;
    EXPECT_EQ(r.GaugeMax, c.gaugeMax) << c.repeat;
    EXPECT_EQ(r.Label, c.label) << c.repeat;
  }
}

TEST(PlayLength, HugeCountsSaturateInsteadOfOverflowing) {
  TSeqManager strip;
  // 2000000000 * 96 does not fit in a 32-bit int, so a plain product would overflow.
  const TPlayLength r = SeqMath(strip, 2000000000, 2000000000, 62);
  EXPECT_GT(r.TotCells, 0);
  EXPECT_GE(r.GaugeMax, r.TotCells);
  // Negative counts act as zero, leaving only the one extra cell.
  EXPECT_EQ(SeqMath(strip, -3, -1, 167).TotCells, 1);
}

TEST(PlayLength, SlotsInTheSong) {
  TSeqManager strip;
  for (TSlot& s : strip.Slots) s.Caption = "2";
  EXPECT_EQ(SelManBxs(strip), 65);
  strip.Slots[1].Caption = "<";
  EXPECT_EQ(SelManBxs(strip), 1);
  strip.Slots[0].Caption = "<";  // slot 1 is never tested
  EXPECT_EQ(SelManBxs(strip), 1);
}

TEST(PlayLength, ButtonsAndCaptions) {
  int repeat = 0;
  for (int i = 0; i < 3; ++i) repeat = RepeatClick(repeat, false);
  EXPECT_EQ(repeat, 3);
  EXPECT_EQ(RepeatCaption(repeat), "     3x");
  repeat = RepeatClick(repeat, true);
  EXPECT_EQ(RepeatCaption(repeat), "   Repeat");
  // With the flag set the delay goes back to 1, not to 0.
  EXPECT_EQ(DelayClick(7, true), 1);
  EXPECT_EQ(DelayClick(1, false), 2);
  EXPECT_EQ(DelayCaption(61), "     61s");
  EXPECT_EQ(GaugePosition(120, 102), 102);
  EXPECT_TRUE(PlayEndReached(120, 102));
  EXPECT_FALSE(PlayEndReached(0, 6));
}
