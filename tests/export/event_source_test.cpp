/*
 * Turns songs into timed export events and compares them, as short lines of text, with what
 * playing should send. Most tests start from a one-box song at 120 BPM, change a few fields and
 * let PullAll drain a TExportEventSource in blocks of a chosen length. Played then drops the
 * settings at time 0 and everything from the Stop on, and Text writes out the rest. Ticks come
 * every 125 ms and the first only moves to step 1, so step 1 sounds at tick 2, which is why so
 * many expected lines begin with 250.000. The source is pulled with rising end times until it
 * returns false.
 */
#include "export/event_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../sequencer/seq_fakes.h"
#include "sequencer/tempo.h"

using namespace qv;

namespace {

// "<ms> <track> on 1 60 100" for the messages, "<ms> <track> start 5" for the samples; the
// channel settings at time 0 are left out.
std::string Text(const TExportEvent& e) {
  char at[32];
  std::snprintf(at, sizeof at, "%lld.%03lld %d ", static_cast<long long>(e.TimeUs / 1000),
                static_cast<long long>(e.TimeUs % 1000), e.Track);
  std::string s = at;
  // Samples are told apart by their kind alone, so they return before the MIDI bytes are looked
  // at.
  if (e.Kind == TExportEventKind::SampleStart) return s + "start";
  if (e.Kind == TExportEventKind::SampleStop) return s + "stop";
  const int status = e.Bytes[0] & 0xF0;
  const std::string ch = std::to_string(e.Channel());
  // The velocity is printed even when it is 0. MIDI receivers take such a message as a note off,
  // but here it has to stay visible as the note of a silenced track.
  if (status == 0x90)
    return s + "on " + ch + " " + std::to_string(e.Bytes[1]) + " " + std::to_string(e.Bytes[2]);
  if (status == 0x80) return s + "off " + ch + " " + std::to_string(e.Bytes[1]);
  // Controller 123 is MIDI's All Notes Off. Any other controller becomes "other", so one sent in
  // the middle of a song fails the comparison instead of passing unseen.
  if (status == 0xB0 && e.Bytes[1] == 123) return s + "ano " + ch;
  return s + "other";
}

// Nothing is played before 250 ms, so time 0 belongs to the settings. A note on is excluded so
// that one sent too early shows up in the played lines.
bool IsSetting(const TExportEvent& e) {
  return e.TimeUs == 0 && e.Kind == TExportEventKind::Midi && (e.Bytes[0] & 0xF0) != 0x90;
}

// Each call must deliver just the events of its half-open window: with blocks of 125 ms, an event
// at 250 ms belongs to the third block, not the second. The tests pass lengths from 1 ms to 1 s,
// so block edges fall before, on and after the events.
std::vector<TExportEvent> PullAll(TExportEventSource& source, std::int64_t blockUs) {
  std::vector<TExportEvent> all, block;
  for (std::int64_t until = blockUs;; until += blockUs) {
    block.clear();
    const bool more = source.Pull(until, block);
    for (const TExportEvent& e : block) {
      EXPECT_LT(e.TimeUs, until);
      EXPECT_GE(e.TimeUs, until - blockUs);
    }
    // Kept before the result is looked at, so events delivered by the call that returns false are
    // not lost.
    all.insert(all.end(), block.begin(), block.end());
    if (!more) break;
  }
  return all;
}

// The messages after the settings, up to the Stop (which is checked on its own).
std::vector<std::string> Played(const std::vector<TExportEvent>& all, std::int64_t endUs) {
  // The cut at endUs also drops notes of the last step when there is no stop delay, as they share
  // the Stop's tick. A test that needs step 16 has to read the events itself.
  std::vector<std::string> out;
  for (const TExportEvent& e : all)
    if (!IsSetting(e) && e.TimeUs < endUs) out.push_back(Text(e));
  return out;
}

TProject OneBoxSong() {
  TProject s = qvtest::QuietSong();
  s.BPMWhole = 120;  // Interval 125 ms
  s.BPMTenths = 0;
  s.RepeatCount = 1;
  s.StopDelay = 0;
  qvtest::SetSlots(s, {"1"});
  return s;
}

}  // namespace

TEST(ExportEventSource, StepsSoundAtTheirTicksFromTheFirstTickOn) {
  TProject s = OneBoxSong();
  s.Note(1).Channel = 1;
  qvtest::SetNote(s, 1, 1, 1, 60);
  qvtest::SetNote(s, 1, 1, 3, 62);
  s.Beat(5).DrumIndex = 1;
  qvtest::SetColor(s, 1, 5, 2, clBeat);
  TExportEventSource source(s);
  ASSERT_EQ(source.IntervalMs(), 125);
  // 16 steps + 1, the first tick only moving to step 1; stop delay 0.
  EXPECT_EQ(source.EndUs(), 17 * 125 * 1000);
  EXPECT_FALSE(source.OnceThrough());
  const auto all = PullAll(source, 1000);
  // Step n sounds at (n + 1) times 125 ms: steps 1, 2 and 3 at 250, 375 and 500 ms. A note track
  // silences its channel before its new note, while a drum only releases its own key, so other
  // drums on channel 10 ring on.
  EXPECT_EQ(Played(all, source.EndUs()), (std::vector<std::string>{
                                             "250.000 1 ano 1",
                                             "250.000 1 on 1 60 100",
                                             "375.000 5 off 10 36",
                                             "375.000 5 on 10 36 90",
                                             "500.000 1 ano 1",
                                             "500.000 1 on 1 62 100",
                                         }));
  EXPECT_TRUE(source.Ended());
  std::vector<TExportEvent> more;
  // Pulling past the end is allowed: it returns false again and adds nothing.
  EXPECT_FALSE(source.Pull(source.EndUs() * 2, more));
  EXPECT_TRUE(more.empty());
}

TEST(ExportEventSource, ChannelSettingsComeFirstAndTheStopSilencesEverything) {
  TProject s = OneBoxSong();
  // Channels counts from 0, so this is channel 3, whose program change has the status byte 0xC2.
  s.Channels[2].Instr = 17;
  s.Channels[2].Vol = 99;
  s.Channels[2].Pan = 20;
  qvtest::SetNote(s, 1, 1, 1, 60);
  s.Beat(6).WavFile = "kick.wav";
  TExportEventSource source(s);
  const auto all = PullAll(source, 50000);
  // Reset, program, modulation (coarse and fine), pan, volume on each of the 16 channels.
  int settings = 0;
  bool program3 = false;
  for (const TExportEvent& e : all) {
    // Only the unbroken run at the start is counted, so a setting sent after any other event
    // leaves the total short of 96.
    if (!IsSetting(e)) break;
    ++settings;
    EXPECT_EQ(e.Track, 0);
    if (e.Bytes[0] == 0xC2) program3 = e.Bytes[1] == 17;
  }
  EXPECT_EQ(settings, 16 * 6);
  EXPECT_TRUE(program3);
  std::vector<std::string> stop;
  for (const TExportEvent& e : all)
    if (e.TimeUs == source.EndUs()) stop.push_back(Text(e));
  ASSERT_FALSE(stop.empty());
  EXPECT_EQ(stop.front(), "2125.000 0 ano 1");
  int ano = 0, samples = 0;
  for (const std::string& line : stop) {
    ano += line.find(" ano ") != std::string::npos;
    samples += line.find(" stop") != std::string::npos;
  }
  EXPECT_GE(ano, 16);
  // Stops go out for all eight beat tracks, though only track 6 has a WAV file here.
  EXPECT_EQ(samples, 8);  // every beat track's sample
}

TEST(ExportEventSource, StrumNotesFollowTheStepByTheGap) {
  TProject s = OneBoxSong();
  s.Note(2).Channel = 2;
  s.Note(2).Chords = true;
  s.Note(2).PickedInterval = 30;
  s.Note(2).Seven = true;
  qvtest::SetNote(s, 1, 2, 1, 60, 1);
  TExportEventSource source(s);
  // Even the first note waits one gap: 250 + 30 = 280 ms, then 310, 340 and 370. The silencing
  // goes with that first note, not with the step. 280 ms is also exactly 40 blocks of 7 ms, so the
  // note has to open the 41st block.
  EXPECT_EQ(Played(PullAll(source, 7000), source.EndUs()), (std::vector<std::string>{
                                                               "280.000 2 ano 2",
                                                               "280.000 2 on 2 60 100",
                                                               "310.000 2 on 2 63 100",
                                                               "340.000 2 on 2 67 100",
                                                               "370.000 2 on 2 70 100",
                                                           }));
}

// Beside its time each event has the step it was sent in (from the first played, Play's
// lead-in before it) and its offset after that step's tick, for the files on a step grid.
TEST(ExportEventSource, EveryEventHasItsStepAndItsOffsetWithin) {
  TProject s = OneBoxSong();
  s.Note(2).Channel = 2;
  s.Note(2).Chords = true;
  s.Note(2).PickedInterval = 50;  // 4 notes, 200 ms: the strum runs on past the next step
  s.Note(2).Seven = true;
  qvtest::SetNote(s, 1, 2, 1, 60);
  qvtest::SetNote(s, 1, 1, 3, 64);
  s.Beat(5).DrumIndex = 1;
  qvtest::SetColor(s, 1, 5, 2, clBeat);
  TExportEventSource source(s);
  const auto all = PullAll(source, 40000);
  std::vector<std::string> placed;
  for (const TExportEvent& e : all) {
    SCOPED_TRACE(Text(e));
    // Steps count from 0 at the first one played, two ticks after Play. The strum's third note, at
    // 400 ms, is step 1 plus 25 ms: (1 + 2) * 125000 + 25000. Settings at time 0 therefore fall in
    // step -2.
    EXPECT_EQ(e.TimeUs, (e.Step + TExportEventSource::kLeadSteps) * 125000 + e.StepOffsetUs);
    EXPECT_GE(e.StepOffsetUs, 0);
    EXPECT_LT(e.StepOffsetUs, 125000);
    if (IsSetting(e)) {
      EXPECT_EQ(e.Step, -2);
    } else if (e.TimeUs < source.EndUs()) {
      // The time is cut off at the first blank and replaced by step and offset in milliseconds, as
      // in "1+25 2 on 2 67 100".
      placed.push_back(std::to_string(e.Step) + "+" + std::to_string(e.StepOffsetUs / 1000) + " " +
                       Text(e).substr(Text(e).find(' ') + 1));
    } else {  // the Stop, on the tick of the last step
      EXPECT_EQ(e.Step, 15);
      EXPECT_EQ(e.StepOffsetUs, 0);
    }
  }
  EXPECT_EQ(placed, (std::vector<std::string>{
                        "0+50 2 ano 2",
                        "0+50 2 on 2 60 100",
                        "0+100 2 on 2 64 100",
                        "1+0 5 off 10 36",
                        "1+0 5 on 10 36 90",
                        "1+25 2 on 2 67 100",
                        "1+75 2 on 2 70 100",
                        "2+0 1 ano 1",
                        "2+0 1 on 1 64 100",
                    }));
}

TEST(ExportEventSource, StrumGapsBelowTheTimersResolutionTickAtIt) {
  TProject s = OneBoxSong();
  s.Note(1).Chords = true;
  s.Note(1).PickedInterval = 5;
  qvtest::SetNote(s, 1, 1, 1, 48);
  TExportEventSource source(s);
  // A gap of 5 ms is played as 10 ms, for the wait before the first note as well as between notes.
  // Without Seven the chord has three notes.
  EXPECT_EQ(Played(PullAll(source, 125000), source.EndUs()), (std::vector<std::string>{
                                                                 "260.000 1 ano 1",
                                                                 "260.000 1 on 1 48 100",
                                                                 "270.000 1 on 1 52 100",
                                                                 "280.000 1 on 1 55 100",
                                                             }));
}

TEST(ExportEventSource, RepeatCountUnrollsTheArrangementAndTheStopDelayRunsOut) {
  struct Case {
    int repeat;
    int delay;
    bool once;
    int notes;
    int endTicks;  // step periods from Play to the Stop
  };
  // Slots "2", "1": 2 boxes; one note in each box.
  const Case cases[] = {
      {1, 0, false, 2, 2 * 16 + 1},
      {3, 0, false, 6, 6 * 16 + 1},
      {2, 2, false, 4, 4 * 16 + 1 + 2000 / 125},
      {0, 1, true, 2, 2 * 16 + 1 + 1000 / 125},  // no count: once through, with its delay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("repeat " + std::to_string(c.repeat) + " delay " + std::to_string(c.delay));
    TProject s = OneBoxSong();
    qvtest::SetSlots(s, {"2", "1"});
    qvtest::SetNote(s, 1, 1, 16, 61);
    qvtest::SetNote(s, 2, 1, 1, 62);
    s.RepeatCount = c.repeat;
    s.StopDelay = c.delay;
    TExportEventSource source(s);
    EXPECT_EQ(source.OnceThrough(), c.once);
    EXPECT_EQ(source.EndUs(), std::int64_t{c.endTicks} * 125000);
    std::vector<std::string> ons;
    // With no delay the last step sounds at the Stop's own tick.
    for (const TExportEvent& e : PullAll(source, 333333))
      if (!IsSetting(e) && Text(e).find(" on ") != std::string::npos) ons.push_back(Text(e));
    // Stops the test before ons[0] and ons[1] are read from a list that may be too short. The
    // notes are gathered without Played because in the first case box 1's step 16 and the Stop are
    // both at 4125 ms.
    ASSERT_EQ(static_cast<int>(ons.size()), c.notes);
    // Box 2 first: its step 1 at tick 2; box 1's step 16 at tick 33.
    EXPECT_EQ(ons[0], "250.000 1 on 1 62 100");
    EXPECT_EQ(ons[1], "4125.000 1 on 1 61 100");
  }
}

TEST(ExportEventSource, SoloAndMuteSendTheirVelocities) {
  TProject s = OneBoxSong();
  s.Note(2).Channel = 2;
  qvtest::SetNote(s, 1, 1, 1, 60);
  qvtest::SetNote(s, 1, 2, 1, 64);
  s.Note(2).Solo = true;
  TExportEventSource source(s);
  // A track silenced by another's solo still sends its notes, with velocity 0, and still silences
  // its channel first.
  EXPECT_EQ(Played(PullAll(source, 1000000), source.EndUs()), (std::vector<std::string>{
                                                                  "250.000 1 ano 1",
                                                                  "250.000 1 on 1 60 0",
                                                                  "250.000 2 ano 2",
                                                                  "250.000 2 on 2 64 100",
                                                              }));
}

TEST(ExportEventSource, SamplesStartAndStopOnTheirTracks) {
  TProject s = OneBoxSong();
  s.Beat(7).WavFile = "snare.wav";
  // With no drum chosen, the track sends no note messages beside its sample. A clBeat cell starts
  // the sample and a clStop cell stops it.
  s.Beat(7).DrumIndex = -1;
  qvtest::SetColor(s, 1, 7, 1, clBeat);
  qvtest::SetColor(s, 1, 7, 2, clStop);
  TExportEventSource source(s);
  EXPECT_EQ(Played(PullAll(source, 1000000), source.EndUs()),
            (std::vector<std::string>{"250.000 7 start", "375.000 7 stop"}));
}

TEST(ExportEventSource, TenthsOfTheTempoSetTheStepPeriod) {
  TProject s = OneBoxSong();
  s.BPMWhole = 97;
  s.BPMTenths = 3;
  TExportEventSource source(s);
  EXPECT_EQ(source.IntervalMs(), ComputeTempo(97, 3).Interval);
  // The end is counted in whole-millisecond steps, not from the exact tempo, so it stays on the
  // same grid as the events.
  EXPECT_EQ(source.EndUs(), std::int64_t{17} * ComputeTempo(97, 3).Interval * 1000);
}

TEST(ExportEventSource, LongSongsStreamWithoutGrowing) {
  TProject s = OneBoxSong();
  s.BPMWhole = 240;  // 62 ms a step
  for (int step = 1; step <= 16; ++step) qvtest::SetNote(s, 1, 1, step, 60 + step);
  s.RepeatCount = 3600;  // an hour
  TExportEventSource source(s);
  std::vector<TExportEvent> block;
  std::size_t most = 0, notes = 0;
  std::int64_t until = 0;
  bool more = true;
  while (more) {
    until += 100000;
    block.clear();
    more = source.Pull(until, block);
    // The largest block shows whether events pile up: a song unrolled at once would give over
    // 115,000, a silencing and a note for each of 57,600 steps.
    most = std::max(most, block.size());
    for (const TExportEvent& e : block) notes += (e.Bytes[0] & 0xF0) == 0x90;
  }
  EXPECT_EQ(notes, 3600u * 16);
  EXPECT_LE(most, 16u * 6 + 8u);  // the settings block; later blocks hold two steps at most
  // 57,601 steps of 62 ms are 3571 s, just over 59 minutes, because the step is rounded down from
  // 62.5 ms.
  EXPECT_GT(source.EndUs(), std::int64_t{59} * 60 * 1000000);
}

TEST(ExportEventSource, FramesOfTimes) {
  EXPECT_EQ(FrameAt(0, 48000), 0);
  EXPECT_EQ(FrameAt(1000000, 44100), 44100);
  EXPECT_EQ(FrameAt(250000, 44100), 11025);
  // Two hours are 7.2 billion microseconds, past the range of 32 bits even before they are
  // multiplied by the rate.
  EXPECT_EQ(FrameAt(std::int64_t{3600} * 1000000 * 2, 48000), std::int64_t{48000} * 7200);
}

TEST(ExportEventSource, ATrackTakingNotesByHandStartsEmptyAndTheSongPlaysOnce) {
  TProject s = OneBoxSong();
  s.RepeatCount = 0;
  qvtest::SetNote(s, 1, 1, 1, 60);
  qvtest::SetNote(s, 1, 2, 1, 64);
  s.Note(2).Channel = 2;
  s.Note(1).ManualEntry = true;
  TExportEventSource source(s);
  // A count of 0 alone would make this true, as in the repeat cases above; the track in manual
  // entry makes the difference.
  EXPECT_FALSE(source.OnceThrough());  // Play itself sets the count to 1
  EXPECT_EQ(source.Song().RepeatCount, 1);
  // Track 1 sends neither its stored note 60 nor a silencing, while track 2 plays as usual.
  EXPECT_EQ(Played(PullAll(source, 1000000), source.EndUs()),
            (std::vector<std::string>{"250.000 2 ano 2", "250.000 2 on 2 64 100"}));
}
