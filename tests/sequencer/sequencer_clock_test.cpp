/*
 * Runs the sequencer on its real timer and checks what a recorder caught: that notes play, that a
 * stop or pause leaves silence, and that a held song resumes at the right step. The tests wait for
 * a count or a state to be reached rather than for exact times, since thread scheduling varies.
 * Silence is checked in two ways, by a log that no longer grows and by an empty set of sounding
 * notes. The song and the recorder are declared before the clock so that they outlive it.
 */
#include "sequencer/io/sequencer_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "seq_fakes.h"
#include "song/song_lock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Notes on every step of track 1, chords on track 3, drums on track 5.
TProject BusySong() {
  TProject song = qvtest::QuietSong();
  song.Note(3).Chords = true;
  song.Note(3).PickedInterval = 1;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      // Step s plays note 60 + s, so a box runs from 61 to 76 with no pitch repeated.
      qvtest::SetNote(song, b, 1, s, 60 + s);
      // Chords fall on steps 1, 5, 9 and 13.
      if (s % 4 == 1) qvtest::SetNote(song, b, 3, s, 48);
      qvtest::SetColor(song, b, 5, s, clBeat);
    }
  return song;
}

int NoteOnsAfter(const std::vector<std::string>& log, size_t from) {
  int n = 0;
  // rfind with position 0 matches only at the start of a line; the velocity is not looked at.
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind("on ", 0) == 0) ++n;
  return n;
}

}  // namespace

TEST(SequencerClock, PlaysAndFallsSilentOnStop) {
  TProject song = BusySong();
  qvtest::TRecorder rec;
  TSequencerClock clock(song, rec.Outputs());
  // A timer raises its interval to its resolution, which starts at 100, so the 2 ms below needs
  // this first.
  clock.TimerBPM().SetResolution(1);
  clock.SetInterval(2);
  clock.Start();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (rec.Count() < 60 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  clock.Stop();
  // Read after Stop has returned, so a tick that still came through would raise the count during
  // the sleep.
  const size_t atStop = rec.Count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rec.Count(), atStop);
  EXPECT_TRUE(rec.Sounding().empty());
  const std::vector<std::string> log = rec.Take();
  EXPECT_GT(NoteOnsAfter(log, 0), 0);
  // Stop goes back to the start of the song, whereas Pause keeps the step.
  EXPECT_EQ(clock.Sequencer().State().StepNr, 0);
  EXPECT_EQ(clock.Sequencer().State().PlayedBox, 1);
}

TEST(SequencerClock, PauseKeepsThePositionAndPlayGoesOn) {
  TProject song = BusySong();
  qvtest::TRecorder rec;
  TSequencerClock clock(song, rec.Outputs());
  clock.TimerBPM().SetResolution(1);
  clock.SetInterval(2);
  clock.Start();
  while (clock.Sequencer().State().StepNr < 5) std::this_thread::sleep_for(1ms);
  clock.Pause();
  const TSeqState paused = clock.Sequencer().State();
  const size_t atPause = rec.Count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rec.Count(), atPause);
  EXPECT_TRUE(rec.Sounding().empty());
  EXPECT_EQ(clock.Sequencer().State().StepNr, paused.StepNr);
  clock.Start();
  while (clock.Sequencer().State().StepNr == paused.StepNr) std::this_thread::sleep_for(1ms);
  clock.Stop();
}

TEST(SequencerClock, PlayStopHammeredLeavesNoNoteSounding) {
  TProject song = BusySong();
  qvtest::TRecorder rec;
  TSequencerClock clock(song, rec.Outputs());
  clock.TimerBPM().SetResolution(1);
  clock.SetInterval(1);
  // The fixed seed repeats the same delays on each run, though the scheduling of the threads still
  // differs.
  std::mt19937 rnd(7);
  for (int i = 0; i < 1000; ++i) {
    clock.Start();
    // Delays from 0 to just under 3 ms around a 1 ms interval let the stop fall before, during or
    // after a tick.
    std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 3000));
    if (i % 7 == 0) {
      clock.Pause();
      clock.Start();
    }
    clock.Stop();
  }
  const size_t atStop = rec.Count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rec.Count(), atStop);
  EXPECT_TRUE(rec.Sounding().empty());
  // Without this the test would also pass if no note had ever been played.
  EXPECT_GT(NoteOnsAfter(rec.Take(), 0), 0);
}

TEST(SequencerClock, TempoChangeWhilePlaying) {
  TProject song = BusySong();
  qvtest::TRecorder rec;
  TSequencerClock clock(song, rec.Outputs());
  clock.TimerBPM().SetResolution(1);
  clock.SetInterval(1000);
  clock.Start();
  // Set after Start, so the change has to reach a timer that is already running on a one-second
  // interval.
  clock.SetInterval(2);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (clock.Sequencer().State().PlydSBxs < 1 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(clock.Sequencer().State().PlydSBxs, 1);
  clock.Stop();
}

TEST(SequencerClock, PlaysWhileTheGuiThreadEditsUnderTheSongLock) {
  TProject song = BusySong();
  qvtest::TRecorder rec;
  TSequencerClock clock(song, rec.Outputs());
  clock.TimerBPM().SetResolution(1);
  clock.SetInterval(1);
  clock.Start();
  std::mt19937 rnd(3);
  for (int i = 0; i < 3000; ++i) {
    {
      // The lock covers one whole edit and is released before the sleep, which gives the playing
      // thread its turn.
      std::lock_guard lock(SongLock());
      // Boxes, steps and tracks count from 1, hence the + 1; the slot index further down counts
      // from 0.
      const int box = rnd() % kBoxes + 1, step = rnd() % kSteps + 1, track = rnd() % kTracks + 1;
      TCell& c = song.Grid.at(box, track, step);
      if (IsNoteTrack(track)) {
        c.Color = (rnd() % 2) ? clNote : clStop;
        c.Caption = std::to_string(40 + rnd() % 80);
        song.Note(track).Chords = rnd() % 2;
        song.Note(track).Seven = rnd() % 2;
      } else {
        c.Color = (rnd() % 2) ? clBeat : clStop;
      }
      // About one slot edit in three writes an end mark, so the song's length keeps changing
      // during play.
      song.Arrangement.Slots[rnd() % kSlots].Caption = (rnd() % 3) ? std::to_string(rnd() % 8 + 1) : "<";
      song.RepeatCount = rnd() % 3;
    }
    // The interval takes the values 1, 3, 2, 1, 3, 2 over the six changes.
    if (i % 500 == 0) clock.SetInterval(1 + i % 3);
    std::this_thread::sleep_for(50us);
  }
  clock.Stop();
  EXPECT_TRUE(rec.Sounding().empty());
}

namespace {

// The notes of the note-ons in a log, in order.
std::vector<int> NotesOn(const std::vector<std::string>& log) {
  std::vector<int> notes;
  for (const std::string& line : log) {
    int c = 0, n = 0, v = 0;
    // Requiring three numbers after "on" drops the "off" and "ano" lines, and v > 0 drops releases
    // sent as note-ons.
    if (std::sscanf(line.c_str(), "on %d %d %d", &c, &n, &v) == 3 && v > 0) notes.push_back(n);
  }
  return notes;
}

// Returns false after 20 seconds, so a song that does not advance fails its test instead of
// hanging it.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

// The program's hold (the sound went, or the same stream opens again): the song stops where it
// is and goes on from there, every step once. Over a new open of the same stream the note that
// sounds is not cut (the next step ends it as it would have); where the sound went it is.
TEST(SequencerClock, AHoldGoesOnStepByStepAndKeepsTheSoundingNoteOnlyOverAReopen) {
  const struct {
    const char* what;
    bool keepSounding;
  } cases[] = {{"the sound went", false}, {"the same stream opens again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TProject song = qvtest::QuietSong();
    // Each step is one note higher than the last, so a skipped or repeated step shows as a break
    // in the run.
    for (int b = 1; b <= kBoxes; ++b)
      for (int s = 1; s <= kSteps; ++s) qvtest::SetNote(song, b, 1, s, 60 + s);
    qvtest::TRecorder rec;
    TSequencerClock clock(song, rec.Outputs());
    clock.TimerBPM().SetResolution(1);
    clock.SetInterval(5);
    clock.Start();
    // This counts log lines, not notes: a step here logs an "ano" and an "on", so twelve lines are
    // about six steps.
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= 12; }));
    clock.Hold(0, c.keepSounding);
    // Emptying the log here lets the count below start from zero; the set of sounding notes is not
    // affected.
    const std::vector<std::string> before = rec.Take();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rec.Count(), 0u) << "nothing is sent while the song is held";
    EXPECT_EQ(rec.Sounding().empty(), !c.keepSounding);
    // Read before Start, because the next step changes what sounds.
    const std::size_t sounded = rec.Sounding().size();
    clock.Start();
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= 12; }));
    clock.Stop();
    if (c.keepSounding) {
      EXPECT_EQ(sounded, 1u);
    }
    std::vector<int> notes = NotesOn(before);
    // Also the index of the first note played after the hold.
    const std::size_t held = notes.size();
    for (int n : NotesOn(rec.Take())) notes.push_back(n);
    // At least two notes on each side are needed for the comparison to cross the hold.
    ASSERT_GT(held, 1u);
    ASSERT_GT(notes.size(), held + 1);
    // Note 76 ends a box and must be followed by 61; every other note must be followed by the next
    // one up.
    for (std::size_t i = 1; i < notes.size(); ++i)
      EXPECT_EQ(notes[i], notes[i - 1] == 60 + kSteps ? 61 : notes[i - 1] + 1)
          << "note " << i << " of " << notes.size() << ", held after " << held;
  }
}
