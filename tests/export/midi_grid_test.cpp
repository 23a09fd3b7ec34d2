// The exported MIDI and karaoke files on a sequencer's grid, read back by midicsv: each step of
// each pass through the arrangement at its tick (240 a step, box 1 step 1 on the first bar
// line), a strum's notes at their offsets within the step, the tempo Play's own step period,
// the length Play's, and the lyrics at the ticks of the notes they were timed to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/export_messages.h"
#include "../sequencer/seq_fakes.h"
#include "export/event_source.h"
#include "export/io/midi_export.h"
#include "midicsv_reader.h"
#include "missing_resource.h"
#include "sequencer/tempo.h"
#include "temp_dir.h"

using namespace qv;
using qvtest::ReadBack;
using qvtest::TRecord;

namespace {

constexpr int kStepTicks = 240;
constexpr int kDrums = 10;  // the beat tracks' channel

struct TGridCase {
  const char* name;
  int whole, tenths;
  std::vector<std::string> slots;
  int repeat, stopDelay;
  std::function<void(TProject&)> cells;
};

TProject GridSong(const TGridCase& c) {
  TProject s = qvtest::QuietSong();
  s.BPMWhole = c.whole;
  s.BPMTenths = c.tenths;
  s.RepeatCount = c.repeat;
  s.StopDelay = c.stopDelay;
  for (int t = 1; t <= kNoteTracks; ++t) s.Note(t).Channel = t;
  qvtest::SetSlots(s, c.slots);
  c.cells(s);
  return s;
}

int NoteOnChannel(const TRecord& r, int* velocity = nullptr) {
  int ch = 0, note = 0, vel = 0;
  std::sscanf(r.Rest.c_str(), "%d, %d, %d", &ch, &note, &vel);
  if (velocity) *velocity = vel;
  return ch + 1;
}

// The note-on ticks the song's cells give on each channel, step by step through every pass of
// the arrangement: slot p (from 0) of pass r plays its box's step s at ((r * slots + p) * 16 +
// s - 1) * 240, a strummed chord's n-th note n gaps later, each gap to the nearest tick.
std::map<int, std::multiset<long long>> ExpectedNoteOns(const TProject& s, int slots, int interval) {
  std::map<int, std::multiset<long long>> out;
  for (int r = 0; r < s.RepeatCount; ++r)
    for (int p = 0; p < slots; ++p) {
      const int box = s.Arrangement.Slots[p].Caption[0] - '0';
      for (int step = 1; step <= kSteps; ++step) {
        const long long at = (static_cast<long long>(r * slots + p) * kSteps + step - 1) * kStepTicks;
        for (int t = 1; t <= kTracks; ++t) {
          const TCell& cell = s.Grid.at(box, t, step);
          if (IsBeatTrack(t) && cell.Color == clBeat) out[kDrums].insert(at);
          if (!IsNoteTrack(t) || cell.Color != clNote) continue;
          if (!s.Note(t).Chords) {
            out[t].insert(at);
            continue;
          }
          const int gap = std::max(s.Note(t).PickedInterval, 10);
          for (int n = 1; n <= (s.Note(t).Seven ? 4 : 3); ++n)
            out[t].insert(at + std::llround(static_cast<double>(n) * gap * kStepTicks / interval));
        }
      }
    }
  return out;
}

class MidiGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::HaveMidicsv()) QV_SKIP_MISSING("midicsv is not installed");
  }
  qvtest::TempDir dir;
};

}  // namespace

TEST_F(MidiGrid, EveryStepAtItsTickAtPlaysTempoAndLength) {
  const TGridCase cases[] = {
      {"120 BPM: 125 ms a step",
       120,
       0,
       {"1"},
       1,
       0,
       [](TProject& s) {
         for (int step : {1, 2, 5, 8, 13, 16}) qvtest::SetNote(s, 1, 1, step, 60 + step);
         qvtest::SetNote(s, 1, 3, 9, 40);
       }},
      {"90 BPM: 167 ms a step for 166.7, strummed chords 20 ms apart (28.7 ticks)",
       90,
       0,
       {"1", "1"},
       2,
       0,
       [](TProject& s) {
         for (int step = 1; step <= kSteps; step += 3) qvtest::SetNote(s, 1, 1, step, 60);
         s.Note(2).Chords = true;
         s.Note(2).PickedInterval = 20;
         qvtest::SetNote(s, 1, 2, 1, 48);
         qvtest::SetNote(s, 1, 2, 7, 53, 1);
         qvtest::SetNote(s, 1, 2, 15, 55);  // a strum on the last step would meet the Stop
       }},
      {"97.3 BPM: beat tracks, a sample's drum among them, and a stop delay",
       97,
       3,
       {"1"},
       3,
       2,
       [](TProject& s) {
         s.Beat(5).DrumIndex = 1;
         s.Beat(6).DrumIndex = 7;
         s.Beat(9).WavFile = "clap.wav";
         s.Beat(9).DrumIndex = -1;
         for (int step = 1; step <= kSteps; ++step) qvtest::SetColor(s, 1, 5, step, clBeat);
         for (int step : {5, 13}) qvtest::SetColor(s, 1, 6, step, clBeat);
         for (int step : {3, 11}) qvtest::SetColor(s, 1, 9, step, clBeat);
         qvtest::SetNote(s, 1, 4, 1, 36);
       }},
      {"a layout of several boxes, one again later, repeated",
       137,
       4,
       {"2", "1", "3", "2"},
       2,
       1,
       [](TProject& s) {
         qvtest::SetNote(s, 1, 1, 1, 60);
         qvtest::SetNote(s, 1, 1, 9, 62);
         qvtest::SetNote(s, 2, 1, 4, 64);
         qvtest::SetNote(s, 2, 3, 16, 43);
         qvtest::SetNote(s, 3, 2, 2, 70);
         s.Beat(7).DrumIndex = 3;
         qvtest::SetColor(s, 3, 7, 1, clBeat);
         qvtest::SetColor(s, 2, 7, 12, clBeat);
       }},
      {"240.9 BPM: 62 ms a step, a strummed seventh chord 15 ms apart",
       240,
       9,
       {"1", "2"},
       1,
       0,
       [](TProject& s) {
         s.Note(3).Chords = true;
         s.Note(3).Seven = true;
         s.Note(3).PickedInterval = 15;
         qvtest::SetNote(s, 1, 3, 1, 48);
         qvtest::SetNote(s, 2, 3, 3, 50);
         qvtest::SetNote(s, 2, 1, 16, 72);
       }},
      {"15 BPM: a second a step", 15, 0, {"1"}, 1, 0, [](TProject& s) { qvtest::SetNote(s, 1, 1, 4, 60); }},
  };
  for (const TGridCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TProject song = GridSong(c);
    const int interval = ComputeTempo(c.whole, c.tenths).Interval;
    const auto file = dir / "grid.mid";
    TSongMidi written;
    ASSERT_EQ(qv::ExportMessage(ExportMidiFile(song, "Grid", file, &written)), "");
    const std::vector<TRecord> all = ReadBack(file);

    // A quarter is four of Play's steps.
    std::vector<std::string> tempos;
    for (const TRecord& r : all)
      if (r.Type == "Tempo") tempos.push_back(std::to_string(r.Tick) + " " + r.Rest);
    EXPECT_EQ(tempos, (std::vector<std::string>{"0 " + std::to_string(4 * interval * 1000)}));

    std::map<int, std::multiset<long long>> ons;
    long long stopTick = -1, endTick = -1;
    for (const TRecord& r : all) {
      int velocity = 0;
      if (r.Type == "Note_on_c" && (NoteOnChannel(r, &velocity), velocity > 0))
        ons[NoteOnChannel(r)].insert(r.Tick);
      if (r.Type == "Control_c" && r.Rest.find(", 123, 0") != std::string::npos)
        stopTick = std::max(stopTick, r.Tick);
      if (r.Type == "End_track") endTick = std::max(endTick, r.Tick);
    }
    EXPECT_EQ(ons, ExpectedNoteOns(song, static_cast<int>(c.slots.size()), interval));

    // The Stop's silence is at the tick of Play's Stop, measured from the first step; the file
    // ends with that step: Play's length to within a step.
    const TExportEventSource play(song);
    const std::int64_t stepUs = std::int64_t{interval} * 1000;
    const std::int64_t playUs = play.EndUs() - TExportEventSource::kLeadSteps * stepUs;
    EXPECT_EQ(stopTick % kStepTicks, 0);
    EXPECT_EQ(stopTick / kStepTicks * stepUs, playUs);
    const std::int64_t fileUs = endTick * 4 * stepUs / 960;
    EXPECT_GE(fileUs, playUs);
    EXPECT_LE(fileUs, playUs + stepUs);
    EXPECT_EQ(written.EndUs, fileUs);
  }
}

// A syllable timed to a step's note (at the audio frame where Play sounds it, the audio file
// starting at the press of Play) lands on that note's tick; one timed between two steps keeps
// its place between them.
TEST_F(MidiGrid, KaraokeLyricsSitAtTheTicksOfTheirNotes) {
  struct Case {
    const char* name;
    int whole, tenths;
    double rate;
    std::int64_t sync;  // frames
  };
  const Case cases[] = {
      {"97.3 BPM at 44.1 kHz", 97, 3, 44100, 0},
      {"90 BPM at 48 kHz with a sync offset", 90, 0, 48000, 2400},
      {"138.2 BPM at 44.1 kHz with a negative sync offset", 138, 2, 44100, -1000},
  };
  const int noteSteps[] = {1, 3, 6, 9, 16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGridCase layout{c.name, c.whole, c.tenths, {"1", "1"}, 1, 0, [&](TProject& s) {
                       for (int step : noteSteps) qvtest::SetNote(s, 1, 1, step, 60 + step);
                     }};
    const TProject song = GridSong(layout);
    const int interval = ComputeTempo(c.whole, c.tenths).Interval;
    // Where Play sounds the k-th step from the first (the press is two steps before it), as an
    // audio frame the karaoke display reaches with the sync offset.
    const auto frameOf = [&](double stepsFromFirst) {
      const double us = (stepsFromFirst + TExportEventSource::kLeadSteps) * interval * 1000;
      return static_cast<std::int64_t>(std::llround(us * c.rate / 1e6)) + c.sync;
    };
    // The notes' steps of both passes (from the first, from 0), and two syllables between
    // steps: halfway between two steps without notes, and a quarter step after a note.
    const std::vector<double> at = {0, 2, 3.5, 5, 8, 8.25, 15, 16, 18, 21, 24, 31};
    TTimingData data;
    data.Header.AddIndex = "0";
    std::vector<long long> want;
    for (const double k : at) {
      data.Pairs.push_back({frameOf(k), "la" + std::to_string(want.size()) + " "});
      want.push_back(std::llround(k * kStepTicks));
    }

    const auto file = dir / "grid.kar";
    ASSERT_EQ(qv::ExportMessage(ExportKaraokeFile(song, "Sing", TTimedLyrics{data, c.rate}, c.sync, file)), "");
    const std::vector<TRecord> all = ReadBack(file);
    std::vector<long long> words, notes;
    for (const std::string& w : qvtest::Texts(all, 2))
      if (w.find(" @T") == std::string::npos) words.push_back(std::stoll(w));
    for (const TRecord& r : all)
      if (r.Type == "Note_on_c") notes.push_back(r.Tick);
    EXPECT_EQ(words, want);
    // A syllable timed to a step holds the tick of that step's note.
    for (std::size_t i = 0; i < at.size(); ++i)
      if (at[i] == std::floor(at[i])) {
        EXPECT_NE(std::find(notes.begin(), notes.end(), want[i]), notes.end()) << want[i];
      }
  }
}
