/*
 * Checks the entry of random notes into the Selected cells of one box of a track, in chord and
 * scale mode and in both keys. The rule tables are first tested directly, offset by offset,
 * against the sets in kCases. EnterRoot then runs on a fresh TProject with a scripted generator
 * whose draws are queued beforehand in step order, rejected ones included, so the expected
 * captions and step keys can be worked out by hand. A seeded sweep last applies the same table
 * functions to whatever real draws produce.
 */
#include "generate/random_entry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scripted_random.h"
#include "song/note_names.h"

using namespace qv;
using qvtest::ScriptedRandom;

namespace {

// Box `box` of `track` all Selected (or by mask), other cells left as the project made them.
void SelectBox(TProject& p, int track, int box, unsigned mask = 0xFFFF) {
  // Bit 0 is step 1, so 0b1011 marks steps 1, 2 and 4. Grid.at takes the box before the track,
  // while this helper and EnterRoot take the track first.
  for (int s = 1; s <= kSteps; ++s)
    if (mask & (1u << (s - 1))) p.Grid.at(box, track, s).Color = clSelected;
}

// One mode and key with the answers expected of it, written out by hand so that the tests do not
// depend on the functions they check.
struct TCase {
  bool chord;
  int key;
  std::set<int> accepted;    // within offsets 0..16
  std::set<int> minorItems;  // accepted offsets whose step key is 1
};

// The chord rows mix both step keys: in key 0, offset 9 gives 1 but offset 5 gives 0. In the scale
// rows the step key follows the key alone, so minorItems is empty or equal to accepted.
const TCase kCases[] = {
    {true, 0, {0, 5, 7, 9, 12, 13, 14, 15, 16}, {9, 13, 14, 15, 16}},
    {true, 1, {0, 5, 7, 8, 12, 13, 14, 15, 16}, {0, 5, 7, 12, 13, 14, 15, 16}},
    {false, 0, {0, 2, 4, 5, 7, 9, 11, 12, 14, 16}, {}},
    {false, 1, {0, 2, 3, 5, 7, 8, 10, 12, 14, 15}, {0, 2, 3, 5, 7, 8, 10, 12, 14, 15}},
};

}  // namespace

TEST(RandomEntryTables, RejectAndAcceptByModeAndKey) {
  // A key 1 row is run again with -1; a key 0 row just runs twice with 0.
  for (const TCase& c : kCases)
    for (int key : {c.key, c.key == 0 ? 0 : -1}) {  // key index -1 acts as 1
      for (int offset = 0; offset <= 16; ++offset) {
        SCOPED_TRACE(testing::Message() << "chord " << c.chord << " key " << key << " offset " << offset);
        EXPECT_EQ(!IsRejectedOffset(c.chord, key, offset), c.accepted.count(offset) == 1);
        // A rejected offset is drawn again and not entered, so no step key is expected for it.
        if (c.accepted.count(offset)) {
          EXPECT_EQ(StepKeyOfOffset(c.chord, key, offset), c.minorItems.count(offset) ? 1 : 0);
        }
      }
    }
}

// Chord mode holds Rndnr_1 to 1..13 and scale mode holds Rndnr_2 to 1..17. The first loop leaves
// Rndnr_1 at 14, so the second would fail if scale mode read that field.
TEST(RandomEntryTables, DrawRangeHeldToItsLimits) {
  TNoteTrack t;
  const std::pair<int, int> chord[] = {{-3, 1}, {0, 1}, {1, 1}, {9, 9}, {13, 13}, {14, 13}};
  const std::pair<int, int> scale[] = {{-2, 1}, {0, 1}, {2, 2}, {17, 17}, {30, 17}};
  t.Chords = true;
  for (auto [stored, used] : chord) {
    t.Rndnr_1 = stored;
    EXPECT_EQ(DrawRange(t), used) << stored;
  }
  t.Chords = false;
  for (auto [stored, used] : scale) {
    t.Rndnr_2 = stored;
    EXPECT_EQ(DrawRange(t), used) << stored;
  }
}

// Scale mode, key 0, root 60, range 17: rejected draws are drawn again in place, cells that
// are not Selected take no draw and only get step key 0.
TEST(RandomEntry, DrawsInStepOrderRejectingUntilAccepted) {
  TProject p;
  TNoteTrack& t = p.Note(1);
  // The root note is the index plus 12: 48 gives 60.
  t.RootIndex = 48;
  t.KeyIndex = 0;
  t.Chords = false;
  t.Rndnr_2 = 17;
  SelectBox(p, 1, 2, 0b1011);  // steps 1, 2, 4
  TCell& stop = p.Grid.at(2, 1, 3);
  stop = TCell{clStop, "70", "A4#"};
  // Filled with 1 so that a written 0 shows. Box 2 owns items 16 to 31; items 0 and 32 belong to
  // its neighbours and must stay 1.
  t.Keys.fill(1);

  ScriptedRandom rng;
  rng.Then(17, {1, 3, 2})  // step 1: 61, 63 rejected, 62 taken
      .Then(17, {16})      // step 2: 76
      .Then(17, {0});      // step 4: the root
  // The result is the note of the last cell entered, step 4, and not the 62 of step 1 or the 76 of
  // step 2.
  EXPECT_EQ(EnterRoot(p, 1, 2, rng), 60);

  EXPECT_EQ(p.Grid.at(2, 1, 1).Caption, "62");
  EXPECT_EQ(p.Grid.at(2, 1, 1).Hint, "D4");
  EXPECT_EQ(p.Grid.at(2, 1, 1).Color, clNote);
  EXPECT_EQ(p.Grid.at(2, 1, 2).Caption, "76");
  EXPECT_EQ(p.Grid.at(2, 1, 4).Caption, "60");
  EXPECT_EQ(stop.Color, clStop);
  EXPECT_EQ(stop.Caption, "70");
  for (int s = 5; s <= 16; ++s) EXPECT_EQ(p.Grid.at(2, 1, s).Color, clEmptyOdd);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(t.Keys[i], 0) << i;
  EXPECT_EQ(t.Keys[0], 1);  // other boxes keep their items
  EXPECT_EQ(t.Keys[32], 1);
}

TEST(RandomEntry, ChordRootsTakeTheQualityOfTheirDegree) {
  struct TChordCase {
    int key;
    std::vector<int> draws;
    int note;
    int item;
  };
  // Each row is key, draws, note and step key; the draws before the last are rejected. Offset 8
  // shows the difference between keys: key 0 refuses it and goes on to 5 (note 65), while key 1
  // and -1 take it (note 68).
  const TChordCase cases[] = {
      {0, {1, 2, 9}, 69, 1}, {0, {12}, 72, 0}, {0, {8, 5}, 65, 0}, {1, {9, 8}, 68, 0},
      {1, {7}, 67, 1},       {1, {0}, 60, 1},  {-1, {8}, 68, 0},   {0, {11, 10, 0}, 60, 0},
  };
  for (const TChordCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " note " << c.note);
    TProject p;
    TNoteTrack& t = p.Note(3);
    t.RootIndex = 48;
    t.KeyIndex = c.key;
    t.Chords = true;
    t.Rndnr_1 = 13;
    SelectBox(p, 3, 5, 1);
    ScriptedRandom rng;
    for (int d : c.draws) rng.Then(13, d);
    EXPECT_EQ(EnterRoot(p, 3, 5, rng), c.note);
    EXPECT_EQ(p.Grid.at(5, 3, 1).Caption, std::to_string(c.note));
    // Item 64 is box 5, step 1: (5 - 1) * 16 + 0.
    EXPECT_EQ(t.Keys[64], c.item);
  }
}

// Range 1 (and every range below 1): the root, with the item of offset 0 in all four cases.
TEST(RandomEntry, RangeOneAndBelowGiveTheRoot) {
  const struct {
    bool chord;
    int key;
    int item;
  } cases[] = {{true, 0, 0}, {true, 1, 1}, {false, 0, 0}, {false, 1, 1}};
  for (auto c : cases)
    for (int range : {1, 0, -3}) {
      SCOPED_TRACE(testing::Message() << c.chord << " " << c.key << " range " << range);
      TProject p;
      TNoteTrack& t = p.Note(4);
      t.Chords = c.chord;
      t.KeyIndex = c.key;
      (c.chord ? t.Rndnr_1 : t.Rndnr_2) = range;
      SelectBox(p, 4, 1, 0b11);
      ScriptedRandom rng;
      // Two cells are Selected, so two draws are queued. Ranges 0 and -3 are raised to 1, which
      // leaves 0 as the one possible offset.
      rng.Then(1, {0, 0});
      EXPECT_EQ(EnterRoot(p, 4, 1, rng), RootNote(t));
      EXPECT_EQ(p.Grid.at(1, 4, 2).Caption, std::to_string(RootNote(t)));
      EXPECT_EQ(t.Keys[1], c.item);
    }
}

TEST(RandomEntry, HighestRootReachesE9) {
  TProject p;
  TNoteTrack& t = p.Note(2);
  t.RootIndex = 96;  // C8, note 108
  // Chords keeps its default here; the draw of 16 from 17 relies on that being scale mode.
  t.Rndnr_2 = 17;
  t.KeyIndex = 0;
  SelectBox(p, 2, 8, 1u << 15);
  ScriptedRandom rng;
  rng.Then(17, 16);
  EXPECT_EQ(EnterRoot(p, 2, 8, rng), 124);
  EXPECT_EQ(p.Grid.at(8, 2, 16).Hint, "E9");
  EXPECT_EQ(p.Grid.at(8, 2, 16).Caption, "124");
}

// With nothing Selected there is no note to return, yet the box's step keys, items 32 to 47, are
// still cleared. The note already at step 4 stays.
TEST(RandomEntry, BoxWithoutSelectedCellsDrawsNothing) {
  TProject p;
  p.Note(1).Keys.fill(1);
  p.Grid.at(3, 1, 4) = TCell{clNote, "64", "E4"};
  ScriptedRandom rng;  // no draw expected
  EXPECT_EQ(EnterRoot(p, 1, 3, rng), std::nullopt);
  for (int i = 32; i < 48; ++i) EXPECT_EQ(p.Note(1).Keys[i], 0);
  EXPECT_EQ(p.Grid.at(3, 1, 4).Caption, "64");
  EXPECT_EQ(p.Grid.at(3, 1, 4).Color, clNote);
}

// Every member (track, box) touches its own 16 cells and 16 step keys and nothing else.
TEST(RandomEntry, EveryTrackAndBoxFillsOnlyItsOwnCells) {
  for (int track = 1; track <= 4; ++track)
    for (int box = 1; box <= 8; ++box) {
      SCOPED_TRACE(testing::Message() << "track " << track << " box " << box);
      TProject p;
      // Every box of every track is Selected, so a write outside the requested box would find
      // cells to change.
      for (int t = 1; t <= 4; ++t) {
        for (int b = 1; b <= 8; ++b) SelectBox(p, t, b);
      }
      TNoteTrack& t = p.Note(track);
      t.Chords = false;
      t.KeyIndex = 1;
      t.Rndnr_2 = 17;
      const TProject before = p;
      ScriptedRandom rng;
      for (int s = 1; s <= 16; ++s) {
        if (s % 2)
          rng.Then(17, 3);  // the minor third, taken
        else
          rng.Then(17, {4, 2});  // the major third is drawn again
      }
      EnterRoot(p, track, box, rng);
      const int root = RootNote(t);
      for (int i = 0; i < kCells; ++i) {
        const bool mine = CellBox(i) == box && CellTrack(i) == track;
        if (!mine) {
          EXPECT_EQ(p.Grid[i].Color, before.Grid[i].Color) << i;
          continue;
        }
        const int s = CellStep(i);
        EXPECT_EQ(p.Grid[i].Color, clNote);
        EXPECT_EQ(p.Grid[i].Caption, std::to_string(root + ((s % 2) ? 3 : 2)));
      }
      for (int tr = 1; tr <= 4; ++tr)
        for (int k = 0; k < 128; ++k) {
          const bool mine = tr == track && k / 16 + 1 == box;
          // In scale mode with key 1 each accepted offset has step key 1, so the box's 16 items
          // turn to 1. The others must still hold the 0 of a new project.
          EXPECT_EQ(p.Note(tr).Keys[k], mine ? 1 : 0) << tr << " " << k;
        }
    }
}

// Seeded sweep: every note is root + an accepted offset below the range, on a Selected cell,
// with the item its case gives; cells that were not Selected keep their content.
TEST(RandomEntry, SeededSweepStaysInKeyAndRange) {
  // The fixed seed makes a failing combination come up again on the next run.
  TMtRandom rng(20261215);
  for (int track = 1; track <= 4; ++track)
    for (int box = 1; box <= 8; ++box)
      for (int width = -2; width <= 20; ++width)
        for (int key : {0, 1})
          for (bool chord : {false, true}) {
            TProject p;
            TNoteTrack& t = p.Note(track);
            t.Chords = chord;
            t.KeyIndex = key;
            t.RootIndex = rng.Random(97);
            // The widths run past both limits in each mode: -6 to 16 for chords, -2 to 20 for
            // scales.
            t.Rndnr_1 = width - 4;
            t.Rndnr_2 = width;
            const unsigned mask = static_cast<unsigned>(rng.Random(1 << 16));
            SelectBox(p, track, box, mask);
            // If step 1 is not Selected it gets a Stop with a caption, so the sweep also meets a
            // filled cell that must not become a note.
            p.Grid.at(box, track, 1) = (mask & 1) ? p.Grid.at(box, track, 1) : TCell{clStop, "99", "x"};
            EnterRoot(p, track, box, rng);
            const int range = DrawRange(t);
            for (int s = 1; s <= 16; ++s) {
              const TCell& c = p.Grid.at(box, track, s);
              const int item = t.Keys[(box - 1) * 16 + s - 1];
              if (!(mask & (1u << (s - 1)))) {
                EXPECT_NE(c.Color, clNote);
                EXPECT_EQ(item, 0);
                continue;
              }
              // Ends the test before std::stoi reads the caption of a cell that holds no note.
              ASSERT_EQ(c.Color, clNote);
              const int offset = std::stoi(c.Caption) - RootNote(t);
              ASSERT_GE(offset, 0);
              ASSERT_LT(offset, range);
              EXPECT_FALSE(IsRejectedOffset(chord, key, offset)) << offset;
              EXPECT_EQ(item, StepKeyOfOffset(chord, key, offset));
              EXPECT_EQ(c.Hint, NoteName(std::stoi(c.Caption)));
              // The highest root index, 96, is note 108, and the largest offset is 16.
              EXPECT_LE(std::stoi(c.Caption), 124);
            }
          }
}

TEST(RandomEntry, UpAndDownGiveTheSameBox) {
  TProject up, down;
  for (TProject* p : {&up, &down}) SelectBox(*p, 2, 4);
  up.Note(2).UpDown = 0;
  down.Note(2).UpDown = 1;
  // Two generators with one seed give both boxes the same draws, so a difference could come only
  // from UpDown.
  TMtRandom a(7), b(7);
  EnterRoot(up, 2, 4, a);
  EnterRoot(down, 2, 4, b);
  for (int s = 1; s <= 16; ++s) EXPECT_EQ(up.Grid.at(4, 2, s).Caption, down.Grid.at(4, 2, s).Caption);
  EXPECT_EQ(up.Note(2).Keys, down.Note(2).Keys);
}

// Each offset of each case under a scripted draw: an accepted one is entered at once with its
// item, a rejected one costs a second draw (here the root).
TEST(RandomEntry, ScriptedDrawOfEveryOffsetInEveryCase) {
  for (const TCase& c : kCases) {
    // Chord draws stop at offset 12; the chord rows' offsets 13 to 16 are tested by the table test
    // alone.
    const int range = c.chord ? 13 : 17;
    for (int offset = 0; offset < range; ++offset) {
      SCOPED_TRACE(testing::Message() << "chord " << c.chord << " key " << c.key << " offset " << offset);
      TProject p;
      TNoteTrack& t = p.Note(1);
      t.Chords = c.chord;
      t.KeyIndex = c.key;
      t.RootIndex = 38;
      t.Rndnr_1 = 13;
      t.Rndnr_2 = 17;
      SelectBox(p, 1, 6, 1u << 7);
      const bool accepted = c.accepted.count(offset) == 1;
      ScriptedRandom rng;
      rng.Then(range, offset);
      if (!accepted) rng.Then(range, 0);
      EnterRoot(p, 1, 6, rng);
      // In chord mode, offset 8 in key 0 is rejected and the root follows: caption 50, step key 0.
      // In key 1 it is entered at once: caption 58, step key 0.
      const int entered = accepted ? offset : 0;
      EXPECT_EQ(p.Grid.at(6, 1, 8).Caption, std::to_string(50 + entered));
      EXPECT_EQ(t.Keys[5 * 16 + 7], c.minorItems.count(entered) ? 1 : 0);
    }
  }
}
