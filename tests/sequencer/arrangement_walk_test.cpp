#include <gtest/gtest.h>

#include "seq_fakes.h"
#include "sequencer/play_length.h"
#include "sequencer/sequencer.h"
#include "sequencer/step_engine.h"

using namespace qv;

namespace {

// Runs `ticks` ticks and returns the box of every played step ("step B S" in the display log),
// one entry per box played (its first step), and 0 for each box's worth of silent ticks.
struct Walk {
  std::vector<int> boxes;  // box of each played step 1
  int seqStopTick = 0;     // the tick after which SeqStop was first set
  int lastPlayedTick = 0;
};

Walk RunWalk(const TProject& song, int ticks) {
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  Walk w;
  for (int i = 1; i <= ticks; ++i) {
    seq.Tick();
    for (const std::string& d : rec.TakeDisplay()) {
      int b = 0, s = 0;
      if (std::sscanf(d.c_str(), "step %d %d", &b, &s) == 2) {
        if (s == 1) w.boxes.push_back(b);
        w.lastPlayedTick = i;
      }
    }
    if (w.seqStopTick == 0 && seq.State().SeqStop) w.seqStopTick = i;
  }
  return w;
}

}  // namespace

struct WalkCase {
  const char* name;
  std::vector<std::string> slots;
  int repeat;
  int ticks;
  std::vector<int> boxes;
  int seqStopTick;
};

TEST(ArrangementWalk, Table) {
  std::vector<std::string> all65;
  for (int k = 0; k < kSlots; ++k) all65.push_back(std::to_string(k % 8 + 1));
  std::vector<int> all65boxes;
  for (int k = 0; k < kSlots; ++k) all65boxes.push_back(k % 8 + 1);
  all65boxes.push_back(1);  // slot 65 is followed by slot 1
  const WalkCase cases[] = {
      {"end mark returns to slot 1", {"1", "2", "<", "4"}, 0, 1 + 16 * 5, {1, 2, 1, 2, 1}, 0},
      {"default strip once", {"1", "2", "3", "4", "5", "6"}, 1, 120, {1, 2, 3, 4, 5, 6}, 97},
      {"two slots twice", {"5", "3"}, 2, 100, {5, 3, 5, 3}, 65},
      {"a box behind the end is not played", {"7", "<", "2"}, 3, 60, {7, 7, 7}, 49},
      {"all 65 slots", all65, 0, 1 + 16 * 66, all65boxes, 0},
  };
  for (const WalkCase& c : cases) {
    TProject song = qvtest::QuietSong();
    qvtest::SetSlots(song, c.slots);
    song.RepeatCount = c.repeat;
    const Walk w = RunWalk(song, c.ticks);
    EXPECT_EQ(w.boxes, c.boxes) << c.name;
    EXPECT_EQ(w.seqStopTick, c.seqStopTick) << c.name;
    if (c.seqStopTick) {
      EXPECT_EQ(w.lastPlayedTick, c.seqStopTick) << c.name;
    }
  }
}

TEST(ArrangementWalk, RunOutCountsOnButPlaysNothingAndKeepsTheSlot) {
  TProject song = qvtest::QuietSong();
  qvtest::SetSlots(song, {"1", "2"});
  song.RepeatCount = 1;
  qvtest::SetColor(song, 1, 1, 1, clStop);
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  for (int i = 0; i < 33; ++i) seq.Tick();
  TSeqState st = seq.State();
  ASSERT_TRUE(st.SeqStop);
  EXPECT_EQ(st.PlayedBox, 1);  // advanced once more on the last step
  EXPECT_EQ(st.TotPlydSBxs, 33);
  rec.Take();
  for (int i = 0; i < 40; ++i) seq.Tick();
  st = seq.State();
  EXPECT_EQ(rec.Take(), std::vector<std::string>{});  // the Stop cell of box 1 is not honoured
  EXPECT_EQ(st.PlayedBox, 1);
  EXPECT_EQ(st.TotPlydSBxs, 73);
}

TEST(ArrangementWalk, StopDelayEndsPlayAtTheGaugeMaximum) {
  // Slots 1-6, repeat 1, delay 1 s at 90 BPM: the gauge is full at tick 102.
  TProject song = qvtest::QuietSong();
  song.RepeatCount = 1;
  const TPlayLength len = SeqMath(song.Arrangement, 1, 1, 167);
  ASSERT_EQ(len.GaugeMax, 102);
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  int endTick = 0;
  for (int i = 1; i <= 110 && endTick == 0; ++i) {
    seq.Tick();
    if (PlayEndReached(seq.State().TotPlydSBxs, len.GaugeMax)) endTick = i;
  }
  EXPECT_EQ(endTick, 102);
}

TEST(ArrangementWalk, WithoutRepeatCountThereIsNoEnd) {
  TProject song = qvtest::QuietSong();
  const TPlayLength len = SeqMath(song.Arrangement, 0, 1, 167);
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  for (int i = 0; i < 2000; ++i) seq.Tick();
  EXPECT_FALSE(seq.State().SeqStop);
  EXPECT_FALSE(PlayEndReached(seq.State().TotPlydSBxs, len.GaugeMax));
}

TEST(ArrangementWalk, ClearingTheSlotInPlayGoesBackToSlot1) {
  TProject song = qvtest::QuietSong();
  qvtest::SetSlots(song, {"4", "2", "3"});
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  for (int i = 0; i < 20; ++i) seq.Tick();  // in slot 2
  ASSERT_EQ(seq.State().PlayedBox, 2);
  song.Arrangement.Slots[1].Caption = "<";
  seq.Tick();
  EXPECT_EQ(seq.State().PlayedBox, 1);
  EXPECT_EQ(seq.State().Lnr, 4);
}

TEST(ArrangementWalk, ANewBoxInTheCurrentSlotTakesEffectAtTheNextTick) {
  TProject song = qvtest::QuietSong();
  qvtest::SetNote(song, 5, 1, 3, 70);
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  seq.Tick();
  seq.Tick();
  song.Arrangement.Slots[0].Caption = "5";
  seq.Tick();  // step 2 still from box 1; the tick loads box 5
  rec.Take();
  seq.Tick();
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"ano 1", "on 1 70 100"}));
}

TEST(ArrangementWalk, EditsOfTheLengthDuringPlay) {
  TProject song = qvtest::QuietSong();
  song.RepeatCount = 2;
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  for (int i = 0; i < 50; ++i) seq.Tick();
  ASSERT_EQ(seq.State().TotPlydSBxs, 50);

  // The song shortened below the count reached: the equality test never fires, play goes on
  // until the position check finds the count past the new gauge maximum.
  qvtest::SetSlots(song, {"1", "2"});
  const TPlayLength shorter = SeqMath(song.Arrangement, 1, 1, 167);
  song.RepeatCount = 1;
  for (int i = 0; i < 30; ++i) seq.Tick();
  EXPECT_FALSE(seq.State().SeqStop);
  EXPECT_TRUE(PlayEndReached(seq.State().TotPlydSBxs, shorter.GaugeMax));

  // The repeat count set back to 0: the count keeps what it reached.
  song.RepeatCount = 0;
  const int reached = seq.State().TotPlydSBxs;
  for (int i = 0; i < 30; ++i) seq.Tick();
  EXPECT_EQ(seq.State().TotPlydSBxs, reached);
  EXPECT_TRUE(PlayEndReached(reached, SeqMath(song.Arrangement, 0, 1, 167).GaugeMax));
}
