/*
 * Drives the track randomizers, and the edits that call them, with two kinds of random source.
 * ScriptedRandom pairs a range with the values to hand out, so a test pins the order of draws as
 * well as the result; the seeded TMtRandom serves where only properties of the outcome matter. A
 * run thins the generated boxes by Density, has notes or beats in the cells that remain and copies
 * those boxes over the others by Sequence. Note tracks also draw an offset for each remaining cell
 * and carry Rndnr_1 from one run into the next, so its starting value matters.
 */
#include "generate/randomize.h"

#include <gtest/gtest.h>

#include "edit/cast.h"
#include "generate/random_entry.h"
#include "scripted_random.h"

using namespace qv;
using qvtest::ScriptedRandom;

namespace {

bool SameBox(const TProject& p, int track, int a, int b) {
  for (int s = 1; s <= kSteps; ++s) {
    const TCell& x = p.Grid.at(a, track, s);
    const TCell& y = p.Grid.at(b, track, s);
    if (x.Color != y.Color || x.Caption != y.Caption || x.Hint != y.Hint) return false;
    // IsNoteTrack has to come first, since beat tracks are reached through Beat, not Note. Boxes
    // and steps count from 1 but Keys is one flat list from 0: box 3, step 2 is item 2 * 16 + 1 =
    // 33.
    if (IsNoteTrack(track) &&
        p.Note(track).Keys[(a - 1) * 16 + s - 1] != p.Note(track).Keys[(b - 1) * 16 + s - 1])
      return false;
  }
  return true;
}

// Only the colour decides: a Stop or Selected cell counts as filled, and text left in a cell plays
// no part.
int EmptyCells(const TProject& p, int track, int box) {
  int n = 0;
  for (int s = 1; s <= kSteps; ++s) n += p.Grid.at(box, track, s).Color == TrackBackground(track);
  return n;
}

}  // namespace

// Thinning of box 1, entry of box 1, thinning of box 2, entry of box 2, then the copies.
TEST(NoteRandomizer, DrawsThinningThenEntryBoxByBox) {
  TProject p;
  TNoteTrack& t = p.Note(2);
  t.Sequence = 2;
  t.Density = -2;
  t.ScaleWidth = 3;  // offsets 0 and 2 (1 is drawn again)
  t.KeyIndex = 0;
  t.Chords = false;
  ScriptedRandom rng;
  rng.Then(16, {4, 4});  // box 1 loses step 5 (drawn twice)
  // The first answer, 1, is refused, so these fifteen draws settle only fourteen notes. Box 1 has
  // 16 - 1 = 15 cells to fill, hence the one extra draw below.
  for (int s = 0; s < 15; ++s) rng.Then(3, s == 0 ? 1 : 2);
  rng.Then(3, 2);         // the draw after the rejected one
  rng.Then(16, {0, 15});  // box 2 loses steps 1 and 16
  for (int s = 0; s < 14; ++s) rng.Then(3, 0);
  // The result is the last note drawn. Box 2 ends on offset 0, so it is the root itself, although
  // the notes of box 1 all lie at root + 2.
  EXPECT_EQ(RandomizeNoteTrack(p, 2, rng), RootNote(t));
  const int root = RootNote(t);
  EXPECT_EQ(p.Grid.at(1, 2, 5).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(1, 2, 5).Caption, "");
  EXPECT_EQ(p.Grid.at(1, 2, 1).Caption, std::to_string(root + 2));
  EXPECT_EQ(p.Grid.at(2, 2, 1).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(2, 2, 2).Caption, std::to_string(root));
  EXPECT_EQ(EmptyCells(p, 2, 1), 1);
  EXPECT_EQ(EmptyCells(p, 2, 2), 2);
  for (int b = 3; b <= 8; ++b) EXPECT_TRUE(SameBox(p, 2, b, b % 2 ? 1 : 2)) << b;
}

// Which box each box equals after a run, by "Sequence".
TEST(NoteRandomizer, RepeatLayouts) {
  // Rows are Sequence - 1, columns box - 1. For Sequence 1 to 4 the source is (box - 1) % Sequence
  // + 1, so box 7 at Sequence 3 repeats box 1; at 5 each box is its own source.
  const int kSource[5][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                             {1, 2, 1, 2, 1, 2, 1, 2},
                             {1, 2, 3, 1, 2, 3, 1, 2},
                             {1, 2, 3, 4, 1, 2, 3, 4},
                             {1, 2, 3, 4, 5, 6, 7, 8}};
  for (int seq = 1; seq <= 5; ++seq)
    for (int track = 1; track <= 12; ++track) {
      SCOPED_TRACE(testing::Message() << "sequence " << seq << " track " << track);
      TProject p;
      if (IsNoteTrack(track)) {
        p.Note(track).Sequence = seq;
        // Thinning gives the boxes a pattern to compare. Without it a beat track would be full in
        // all eight boxes and the copies could not be told apart.
        p.Note(track).Density = -6;
      } else {
        p.Beat(track).Sequence = seq;
        p.Beat(track).Density = -6;
      }
      TMtRandom rng(static_cast<unsigned>(seq * 100 + track));
      Randomize(p, track, rng);
      for (int b = 1; b <= 8; ++b) {
        EXPECT_TRUE(SameBox(p, track, b, kSource[seq - 1][b - 1])) << b;
        for (int s = 1; s <= 16; ++s) {
          const TColor c = p.Grid.at(b, track, s).Color;
          EXPECT_TRUE(c == TrackBackground(track) || c == (IsNoteTrack(track) ? clNote : clBeat));
        }
      }
      // a generated box that differs from every other shows the boxes were drawn apart
      if (seq == 5) {
        // Boxes 1 and 5, and 2 and 6, are the pairs that Sequence 4 would make equal. One pair may
        // match by chance, so the test fails only when both do.
        EXPECT_FALSE(SameBox(p, track, 1, 5) && SameBox(p, track, 2, 6));
      }
    }
}

TEST(NoteRandomizer, DensityThinning) {
  // A negative density gives that many thinning draws, capped at 20; zero and positive values give
  // none.
  struct TCase {
    int density;
    int draws;
  } cases[] = {{-1, 1}, {-20, 20}, {-25, 20}, {0, 0}, {3, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.density);
    TProject p;
    TNoteTrack& t = p.Note(1);
    t.Sequence = 1;
    t.Density = c.density;
    t.ScaleWidth = 1;
    ScriptedRandom rng;
    for (int k = 0; k < c.draws; ++k) rng.Then(16, k % 3);  // steps 1..3 again and again
    // The draws cycle through three steps, so repeats empty nothing new: one draw leaves one empty
    // cell, twenty leave three. Each cell still filled then takes one entry draw, 16 - 3 = 13 in
    // that case, and Sequence 1 needs no draws for boxes 2 to 8.
    const int emptied = c.draws == 0 ? 0 : std::min(c.draws, 3);
    for (int k = 0; k < 16 - emptied; ++k) rng.Then(1, 0);
    RandomizeNoteTrack(p, 1, rng);
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(EmptyCells(p, 1, b), emptied);
  }
}

TEST(NoteRandomizer, ReplacesEverythingTheTrackHeld) {
  TProject p;
  p.Grid.at(3, 1, 2) = TCell{clStop, "", ""};
  p.Grid.at(5, 1, 7) = TCell{clSelected, "61", "C4# / D4b"};
  // Old 1s in every item show whether emptied cells get their item reset to 0. Track 2 is given
  // the same kind of leftovers as a control that must survive.
  p.Note(1).Keys.fill(1);
  p.Grid.at(3, 2, 2) = TCell{clStop, "", ""};
  p.Note(2).Keys.fill(1);
  TMtRandom rng(3);
  RandomizeNoteTrack(p, 1, rng);
  for (int b = 1; b <= 8; ++b)
    for (int s = 1; s <= 16; ++s) {
      const TCell& c = p.Grid.at(b, 1, s);
      EXPECT_TRUE(c.Color == clNote || (c.Color == clEmptyOdd && c.Caption.empty() && c.Hint.empty()));
      // Items under notes depend on the key in use, so only those under empty cells have one fixed
      // value to check.
      if (c.Color == clEmptyOdd) {
        EXPECT_EQ(p.Note(1).Keys[(b - 1) * 16 + s - 1], 0);
      }
    }
  EXPECT_EQ(p.Grid.at(3, 2, 2).Color, clStop);  // other tracks untouched
  EXPECT_EQ(p.Note(2).Keys[5], 1);
}

TEST(NoteRandomizer, SequenceOutsideItsRangeChangesNothing) {
  for (int seq : {0, 6, -1}) {
    TProject p;
    p.Note(1).Sequence = seq;
    p.Beat(7).Sequence = seq;
    p.Grid.at(1, 1, 1) = TCell{clStop, "", ""};
    // Nothing is scripted, because a refused Sequence must return before any draw. It must also
    // return before the cells are reset, or the Stop mark would be gone.
    ScriptedRandom rng;
    EXPECT_EQ(RandomizeNoteTrack(p, 1, rng), std::nullopt);
    RandomizeBeatTrack(p, 7, rng);
    EXPECT_EQ(p.Grid.at(1, 1, 1).Color, clStop);
    EXPECT_EQ(p.Grid.at(1, 7, 1).Color, clEmptyOdd);
    EXPECT_EQ(p.Note(1).Rndnr_1, 1);
  }
}

TEST(DrawRanges, UpdateRules) {
  // A positive Rndnr_1 becomes width - offset, even if that is negative: 5 with width 3 and offset
  // 4 gives -1. Zero or a negative value becomes 1 whatever the width. Rndnr_2 simply takes the
  // width.
  struct TCase {
    int before, width, offset, chord;
  } cases[] = {{13, 17, 4, 13}, {0, 17, 4, 1},  {-3, 17, 4, 1}, {5, 3, 4, -1},
               {-1, 3, 4, 1},   {13, 12, 7, 5}, {1, 6, 7, -1},  {-1, 6, 7, 1}};
  for (auto c : cases) {
    TNoteTrack t;
    t.Rndnr_1 = c.before;
    t.ScaleWidth = c.width;
    UpdateDrawRanges(t, c.offset);
    EXPECT_EQ(t.Rndnr_1, c.chord) << c.before << " " << c.width << " " << c.offset;
    EXPECT_EQ(t.Rndnr_2, c.width);
  }
}

// Create runs the update twice (its own and the randomizer's); a width change runs W - 7 first.
TEST(DrawRanges, CreateAndWidthChange) {
  // Two updates in a row can flip the range. Create at width 3 turns 1 into 3 - 4 = -1 and then
  // back into 1, while -1 becomes 1 and then -1. A width change to 12 goes from 13 to 12 - 7 = 5,
  // then to 12 - 4 = 8; to 6 it goes from 13 to -1, then to 1.
  struct TCase {
    int before, width;
    bool create;
    int after;
  } cases[] = {{13, 17, true, 13}, {-2, 17, true, 13}, {1, 3, true, 1},   {-1, 3, true, -1},
               {13, 12, false, 8}, {13, 6, false, 1},  {-1, 6, false, 2}, {0, 17, false, 13}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.width << " " << c.create);
    TProject p;
    TNoteTrack& t = p.Note(3);
    t.Rndnr_1 = c.before;
    t.ScaleWidth = c.width;
    TMtRandom rng(1);
    if (c.create) {
      Create(p, 3, rng);
    } else {
      WidthChange(p, 3, rng);
    }
    EXPECT_EQ(t.Rndnr_1, c.after);
    EXPECT_EQ(t.Rndnr_2, c.width);
  }
}

// Chord mode with ScaleWidth 1..4 leaves chord ranges of 0 or less; every run still ends,
// with the root on every note.
TEST(DrawRanges, ChordModeAtSmallWidthsAlwaysEnds) {
  for (int width = 1; width <= 4; ++width) {
    TProject p;
    TNoteTrack& t = p.Note(1);
    t.Chords = true;
    t.ScaleWidth = width;
    t.Sequence = 5;
    TMtRandom rng(static_cast<unsigned>(width));
    // Repeated, alternating runs matter because each starts from the Rndnr_1 the previous one
    // left, which may select the other branch of the update.
    for (int run = 0; run < 4; ++run) {
      if (run % 2) {
        WidthChange(p, 1, rng);
      } else {
        Create(p, 1, rng);
      }
      for (int i = 0; i < kCells; ++i)
        if (CellTrack(i) == 1 && p.Grid[i].Color == clNote) {
          EXPECT_EQ(p.Grid[i].Caption, std::to_string(RootNote(t)));
        }
    }
  }
}

TEST(BeatRandomizer, BeatsThinnedAndCopied) {
  TProject p;
  TBeatTrack& t = p.Beat(6);
  t.Sequence = 1;
  t.Density = -1;
  p.Grid.at(2, 6, 3) = TCell{clStop, "keep", "me"};
  ScriptedRandom rng;
  // One draw is enough: beats need no offsets, and the value 9 empties step 10 of box 1, which
  // Sequence 1 copies to the other seven boxes.
  rng.Then(16, 9);
  RandomizeBeatTrack(p, 6, rng);
  for (int b = 1; b <= 8; ++b)
    for (int s = 1; s <= 16; ++s) EXPECT_EQ(p.Grid.at(b, 6, s).Color, s == 10 ? clEmptyEven : clBeat);
  // Beat tracks get only their colour rewritten, so text in a cell outlives the run.
  EXPECT_EQ(p.Grid.at(2, 6, 3).Caption, "keep");
  EXPECT_EQ(p.Grid.at(1, 5, 1).Color, clEmptyOdd);
}

TEST(BeatRandomizer, EachGeneratedBoxThinnedInOrder) {
  TProject p;
  TBeatTrack& t = p.Beat(12);
  t.Sequence = 3;
  t.Density = -2;
  ScriptedRandom rng;
  // Two draws for each of the three generated boxes. Box 2 draws 2 twice and loses only step 3,
  // which box 8 repeats; box 3 loses steps 16 and 15, which box 6 repeats.
  rng.Then(16, {0, 1}).Then(16, {2, 2}).Then(16, {15, 14});
  RandomizeBeatTrack(p, 12, rng);
  EXPECT_EQ(EmptyCells(p, 12, 1), 2);
  EXPECT_EQ(EmptyCells(p, 12, 2), 1);
  EXPECT_EQ(p.Grid.at(3, 12, 16).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(6, 12, 15).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(8, 12, 3).Color, clEmptyEven);
}

TEST(Create, AppliesTheChosenCast) {
  TProject p;
  TNoteTrack& t = p.Note(1);
  t.Sequence = 1;
  t.Density = -1;
  t.CastMode = kWholeCast;
  t.CastNumber = 5;
  TMtRandom rng(11);
  Create(p, 1, rng);
  for (int s = 1; s <= 16; ++s) {
    const TCell& a = p.Grid.at(1, 1, s);
    const TCell& b = p.Grid.at(2, 1, s);
    // The colours must match before the captions are read, since std::stoi throws on the empty
    // text of a thinned cell.
    ASSERT_EQ(a.Color, b.Color);
    if (a.Color == clNote) {
      EXPECT_EQ(std::stoi(b.Caption), std::stoi(a.Caption) + 5);
    }
  }
}

// The same seed gives the same song, track by track.
TEST(Create, SeededRunsAreDeterministic) {
  TProject a, b;
  // One generator runs through all twelve tracks, so a track's notes depend on how many draws the
  // earlier ones used. Both songs must therefore be created in the same track order.
  TMtRandom ra(42), rb(42);
  for (int track = 1; track <= 12; ++track) {
    Create(a, track, ra);
    Create(b, track, rb);
  }
  for (int i = 0; i < kCells; ++i) {
    ASSERT_EQ(a.Grid[i].Color, b.Grid[i].Color) << i;
    ASSERT_EQ(a.Grid[i].Caption, b.Grid[i].Caption) << i;
  }
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(a.Note(t).Keys, b.Note(t).Keys);
  EXPECT_EQ(a.Grid.at(1, 1, 1).Color == clNote || a.Grid.at(1, 1, 1).Color == clEmptyOdd, true);
  // A second seed guards against a generator that ignores its seed, which would pass the
  // comparison above.
  TProject c;
  TMtRandom rc(43);
  for (int track = 1; track <= 12; ++track) Create(c, track, rc);
  bool differs = false;
  for (int i = 0; i < kCells; ++i) differs |= a.Grid[i].Caption != c.Grid[i].Caption;
  EXPECT_TRUE(differs);
}

TEST(RootChange, TransposesANoteTrackAndRegeneratesAnEmptyOne) {
  TProject p;
  TNoteTrack& t = p.Note(1);
  t.RootIndex = 50;  // D4
  p.Grid.at(1, 1, 1) = TCell{clNote, "62", "D4"};
  p.Grid.at(4, 1, 9) = TCell{clNote, "66", "F4# / G4b"};
  p.Grid.at(4, 1, 10) = TCell{clStop, "70", "A4# / B4b"};
  t.Keys[0] = 1;
  // A track that holds notes is transposed without any draw. The shift is 53 - 50 = 3, so 62
  // becomes 65 and 66 becomes 69, while the Stop cell keeps its 70.
  ScriptedRandom none;
  TRootChange r = RootChange(p, 1, 53, none);  // F4
  EXPECT_TRUE(r.Transposed);
  EXPECT_EQ(r.Diff, 3);
  EXPECT_EQ(p.Grid.at(1, 1, 1).Caption, "65");
  EXPECT_EQ(p.Grid.at(1, 1, 1).Hint, "F4");
  EXPECT_EQ(p.Grid.at(4, 1, 9).Caption, "69");
  EXPECT_EQ(p.Grid.at(4, 1, 10).Caption, "70");
  EXPECT_EQ(t.Keys[0], 1);

  TNoteTrack& e = p.Note(2);
  e.ScaleWidth = 1;
  e.Sequence = 1;
  e.Density = -1;
  ScriptedRandom rng;
  // Track 2 has no notes, so it is generated instead. The draw empties step 1, width 1 leaves
  // offset 0 for the other fifteen, and root index 10 is note 10 + 12 = 22.
  rng.Then(16, 0);
  for (int k = 0; k < 15; ++k) rng.Then(1, 0);
  r = RootChange(p, 2, 10, rng);
  EXPECT_FALSE(r.Transposed);
  EXPECT_EQ(r.LastNote, 22);
  EXPECT_EQ(p.Grid.at(8, 2, 16).Caption, "22");
}
