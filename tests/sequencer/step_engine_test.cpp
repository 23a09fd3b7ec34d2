/*
 * Drives a sequencer one tick at a time and compares what each tick sends and shows with expected
 * text logs. A test lays notes and coloured cells in the song, spends the first tick, which sends
 * nothing, and reads step 1 from the second. The recorder keeps sends and display updates in
 * separate logs, and taking one empties it, so a test drops earlier display entries before the
 * tick it checks. The last test works on the grid's entry cursor without a sequencer.
 */
#include "sequencer/step_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "seq_fakes.h"
#include "sequencer/arrangement.h"
#include "sequencer/sequencer.h"
#include "sequencer/voices.h"

using namespace qv;
using qvtest::SetColor;
using qvtest::SetNote;
using Log = std::vector<std::string>;

class StepEngine : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and seq is built from song and rec, so
  // both must stand above it.
  TProject song = qvtest::QuietSong();
  qvtest::TRecorder rec;
  TSequencer seq{song, rec.Outputs()};
  Log Tick() {
    seq.Tick();
    return rec.Take();
  }
};

TEST_F(StepEngine, FirstTickIsSilentAndTakesTheBoxOfSlot1) {
  SetNote(song, 1, 1, 1, 60);
  song.Arrangement.Slots[0].Caption = "3";
  // Slot 1 names box 3, so the second tick sounds this 64 and not the 60 in box 1.
  SetNote(song, 3, 1, 1, 64);
  EXPECT_EQ(Tick(), Log{});
  EXPECT_EQ(rec.TakeDisplay(), (Log{"slot 1", "counted 0"}));
  EXPECT_EQ(seq.State().Lnr, 3);
  EXPECT_EQ(seq.State().StepNr, 1);
  EXPECT_EQ(Tick(), (Log{"ano 1", "on 1 64 100"}));
}

TEST_F(StepEngine, SingleNotesAndStopCellsInOrder) {
  SetNote(song, 1, 1, 1, 60);
  SetNote(song, 1, 1, 2, 62);
  SetColor(song, 1, 1, 3, clStop);
  SetNote(song, 1, 2, 2, 50);
  song.Note(2).Channel = 2;
  SetColor(song, 1, 1, 4, clSelected);  // sounds nothing
  Tick();
  EXPECT_EQ(Tick(), (Log{"ano 1", "on 1 60 100"}));
  EXPECT_EQ(Tick(), (Log{"ano 1", "on 1 62 100", "ano 2", "on 2 50 100"}));
  EXPECT_EQ(Tick(), (Log{"ano 1"}));
  EXPECT_EQ(Tick(), Log{});
}

TEST_F(StepEngine, StepKeyStaysInTheVoiceAndTheTrackSettingIsLeftAlone) {
  song.Note(3).Chords = true;
  song.Note(3).KeyIndex = 0;
  SetNote(song, 1, 3, 1, 60, /*key=*/1);
  Tick();
  Tick();
  EXPECT_EQ(song.Note(3).KeyIndex, 0);
  TSeqState st = seq.State();
  EXPECT_EQ(st.Voice(3).Key, 1);
  // The intervals are stacked: key 1 puts the second note 3 above the root and the third 4 above
  // the second, so 60 gives 63 and 67.
  EXPECT_EQ(st.Voice(3).Add1, 3);
  EXPECT_EQ(st.Voice(3).Add2, 4);
}

TEST_F(StepEngine, NoteAbove127SoundsAnOctaveLower) {
  SetNote(song, 1, 1, 1, 128);
  Tick();
  EXPECT_EQ(Tick(), (Log{"ano 1", "on 1 116 100"}));
}

TEST_F(StepEngine, DamagedNoteCaptionSoundsNothing) {
  SetNote(song, 1, 1, 1, 60);
  song.Grid.at(1, 1, 1).Caption = "x";
  Tick();
  EXPECT_EQ(Tick(), Log{});
}

TEST_F(StepEngine, NoteOffsGoToTheChannelTheNoteWasStartedOn) {
  SetNote(song, 1, 1, 1, 60);
  SetColor(song, 1, 1, 2, clStop);
  Tick();
  Tick();
  song.Note(1).Channel = 5;  // the user moves the track while its note sounds
  // The voice still holds channel 1, so the stop cell silences that one as well as the track's new
  // channel 5; ending 5 alone would leave the note sounding.
  EXPECT_EQ(Tick(), (Log{"ano 1", "ano 5"}));
}

TEST_F(StepEngine, BeatTracksDrumNotesSamplesAndStopCells) {
  song.Beat(5).DrumIndex = 3;  // "38 Acoustic Snare"
  song.Beat(6).WavFile = "/tmp/kick.wav";
  SetColor(song, 1, 5, 1, clBeat);
  SetColor(song, 1, 6, 1, clBeat);
  SetColor(song, 1, 7, 1, clNote);  // a Note colour on a beat track sounds nothing
  SetColor(song, 1, 5, 2, clStop);  // a drum note is not ended
  SetColor(song, 1, 6, 2, clStop);
  SetColor(song, 1, 1, 3, clBeat);  // a Beat colour on a note track sounds nothing
  Tick();
  // A note-off goes out before the drum's note-on even at its first hit, and the tracks send in
  // ascending order.
  EXPECT_EQ(Tick(), (Log{"off 10 38 0", "on 10 38 90", "start 6"}));
  EXPECT_EQ(Tick(), (Log{"stop 6"}));
  EXPECT_EQ(Tick(), Log{});
}

TEST_F(StepEngine, StoppaSilencesVoicesOfATickInFlight) {
  song.Beat(6).WavFile = "/tmp/kick.wav";
  SetNote(song, 1, 1, 1, 60);
  SetColor(song, 1, 6, 1, clBeat);
  Tick();
  seq.BeginPause();
  // The pause falls between two ticks: step 1 is still due, yet neither its note nor its sample
  // start goes out, and the sample is stopped instead.
  EXPECT_EQ(Tick(), (Log{"stop 6"}));
}

TEST_F(StepEngine, StepNr20WithoutSeqStopChangesNothing) {
  SetNote(song, 1, 1, 1, 60);
  Tick();
  seq.BeginStop();
  rec.TakeDisplay();
  EXPECT_EQ(Tick(), Log{});
  EXPECT_EQ(rec.TakeDisplay(), Log{});
  EXPECT_EQ(seq.State().StepNr, kStepStopped);
}

TEST_F(StepEngine, PositionRowAndManualEntryCursor) {
  song.Note(2).ManualEntry = true;
  Tick();
  rec.TakeDisplay();
  Tick();
  EXPECT_EQ(rec.TakeDisplay(), (Log{"cursor 2 1 1", "step 1 1", "slot 1", "counted 0"}));
}

TEST_F(StepEngine, ShownTrackLightsItsNotes) {
  seq.SetShowTrack(1);
  SetNote(song, 1, 1, 1, 61);
  Tick();
  rec.TakeDisplay();
  Tick();
  EXPECT_EQ(rec.TakeDisplay(),
            (Log{"resetkeys", "show 61", "caption 61", "step 1 1", "slot 1", "counted 0"}));
}

// A full step on every track, with the keyboards and the manual-entry cursor shown: every
// message and sample goes out first, in the engine's order, then the display, published once.
TEST_F(StepEngine, AllSendsOfATickComeBeforeTheDisplayPublishedOnce) {
  seq.SetShowTrack(1);
  song.Note(3).ManualEntry = true;
  for (int t = 1; t <= kNoteTracks; ++t) SetNote(song, 1, t, 1, 60 + t);
  for (int t = kNoteTracks + 1; t <= kTracks; ++t) SetColor(song, 1, t, 1, clBeat);
  Tick();
  rec.TakeDisplay();
  rec.TakeOrder();
  const Log sent = Tick();
  ASSERT_GE(sent.size(), 12u);
  const std::string order = rec.TakeOrder();
  // In the order string 's' marks a send, 'd' a display update and 'P' the publish, so no 's' may
  // follow the first 'd'.
  const std::size_t firstShown = order.find('d');
  ASSERT_NE(firstShown, std::string::npos);
  EXPECT_EQ(order.find('s', firstShown), std::string::npos) << order;
  EXPECT_EQ(std::count(order.begin(), order.end(), 'P'), 1) << order;
  EXPECT_EQ(order.back(), 'P') << order;
  EXPECT_EQ(rec.TakeDisplay(),
            (Log{"resetkeys", "show 61", "caption 61", "cursor 3 1 1", "step 1 1", "slot 1", "counted 0"}));
}

TEST(EntryCursor, LeavesTheCellBehindEmptyAndSelectsTheStep) {
  TProject song;
  for (int b = 1; b <= kBoxes; ++b) song.Grid.at(b, 2, 16).Color = clSelected;
  song.Grid.at(4, 2, 16).Color = clNote;
  // Moving to step 1 clears step 16 of the track in every box, as the cell left behind may lie in
  // another box. A cell that holds a note, as in box 4, keeps its colour.
  ApplyEntryCursor(song.Grid, 2, 3, 1);
  for (int b = 1; b <= kBoxes; ++b)
    EXPECT_EQ(song.Grid.at(b, 2, 16).Color, b == 4 ? clNote : clEmptyEven) << b;
  EXPECT_EQ(song.Grid.at(3, 2, 1).Color, clSelected);
  ApplyEntryCursor(song.Grid, 2, 3, 2);
  EXPECT_EQ(song.Grid.at(3, 2, 1).Color, clEmptyEven);
  EXPECT_EQ(song.Grid.at(3, 2, 2).Color, clSelected);
}
