// The written MIDI and karaoke files read back by an independent reader (midicsv).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_messages.h"
#include "../sequencer/seq_fakes.h"
#include "export/event_source.h"
#include "export/io/midi_export.h"
#include "export/kar_lyrics.h"
#include "export/smf.h"
#include "lyrics/lyrics_words.h"
#include "midicsv_reader.h"
#include "missing_resource.h"
#include "sequencer/tempo.h"
#include "song/text_lines.h"
#include "temp_dir.h"

using namespace qv;
using qvtest::HaveMidicsv;
using qvtest::Header;
using qvtest::Lines;
using qvtest::ReadBack;
using qvtest::Texts;
using qvtest::TRecord;

namespace {

const std::vector<std::string> kNotes = {"Note_on_c", "Note_off_c"};

// One box of 16 steps, played once without a stop delay: the last step begins at 15 * 240 = 3600
// and the song ends at 16 * 240 = 3840, the two ticks that many expectations below rest on.
TProject BaseSong() {
  TProject s = qvtest::QuietSong();
  s.BPMWhole = 120;  // a step is 125 ms, 240 ticks at 500000 us a quarter; step 1 at tick 0
  s.BPMTenths = 0;
  s.RepeatCount = 1;
  s.StopDelay = 0;
  qvtest::SetSlots(s, {"1"});
  return s;
}

class MidiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveMidicsv()) QV_SKIP_MISSING("midicsv is not installed");
  }
  // Writes the song, expects the empty text that stands for no error, and returns midicsv's
  // records of the file. What the writer tells about the song is left in written for the test to
  // look at.
  std::vector<TRecord> Export(const TProject& song, const std::string& name = "Song") {
    const auto file = dir / "song.mid";
    EXPECT_EQ(qv::ExportMessage(ExportMidiFile(song, name, file, &written)), "");
    return ReadBack(file);
  }
  qvtest::TempDir dir;
  TSongMidi written;
};

}  // namespace

// Needs no written file, so it stands outside the fixture and runs without midicsv. A quarter is
// four steps of the rounded interval: 97.3 BPM gives 154.16 ms, played as 154, and 4 * 154000 =
// 616000 us. A tempo taken from the exact BPM would let the file drift away from the play.
TEST(SmfTempo, AQuarterIsFourOfPlaysWholeMillisecondSteps) {
  struct Case {
    int whole, tenths;
    std::int64_t usPerQuarter;
  };
  const Case cases[] = {
      {120, 0, 500000},  // 125 ms a step
      {90, 0, 668000},   // 166.67: 167 ms
      {97, 3, 616000},   // 154.16: 154 ms
      {15, 0, 4000000},  // 1000 ms
      {240, 9, 248000},  // 62.27: 62 ms
      {109, 1, 548000},  // 137.49: 137 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.whole) + "." + std::to_string(c.tenths));
    EXPECT_EQ(StepMicrosPerQuarter(ComputeTempo(c.whole, c.tenths).Interval), c.usPerQuarter);
  }
  // 240 ticks a step; within a step to the nearest tick; nothing before the first step.
  EXPECT_EQ(StepTick(0, 0, 125000), 0);
  EXPECT_EQ(StepTick(3, 0, 167000), 720);
  EXPECT_EQ(StepTick(3, 20000, 167000), 749);   // 28.74
  EXPECT_EQ(StepTick(3, 83500, 167000), 840);   // half a step
  EXPECT_EQ(StepTick(1, 124999, 125000), 480);  // the next step's tick, to the nearest
  EXPECT_EQ(StepTick(-2, 0, 125000), 0);        // Play's lead-in
  // Step -1 gives -240 and the 100000 us add 192; the sum of -48 lies before the file's start and
  // is held at 0.
  EXPECT_EQ(StepTick(-1, 100000, 125000), 0);
}

TEST_F(MidiFile, FirstTrackHoldsTheNameTempoAndMeterAndEndsWithTheSong) {
  TProject s = BaseSong();
  s.BPMWhole = 97;
  s.BPMTenths = 3;
  qvtest::SetNote(s, 1, 1, 1, 60);
  const auto all = Export(s, "My song");
  // Format 1, two tracks and 960 ticks a quarter, which is four steps of 240. The tempo changes
  // the Tempo event alone, since the ticks count steps.
  EXPECT_EQ(Header(all), "1, 2, 960");
  EXPECT_EQ(
      Lines(all, 1, {"Title_t", "Time_signature", "Tempo"}),
      (std::vector<std::string>{"0 Title_t \"My song\"", "0 Time_signature 4, 2, 24, 8", "0 Tempo 616000"}));
  // The Stop plays on the tick of step 16 (3600); the file ends with that step, on the bar.
  const std::string end = "3840 End_track ";
  EXPECT_EQ(Lines(all, 1, {"End_track"}), (std::vector<std::string>{end}));
  EXPECT_EQ(Lines(all, 2, {"End_track"}), (std::vector<std::string>{end}));
}

// A track that plays nothing is left out, so the first track stands alone. The end at 3840 comes
// from the steps played, not from a last note.
TEST_F(MidiFile, AnEmptySongIsTheFirstTrackAlone) {
  const auto all = Export(BaseSong());
  EXPECT_EQ(Header(all), "1, 1, 960");
  EXPECT_EQ(Lines(all, 1, {"Tempo"}), (std::vector<std::string>{"0 Tempo 500000"}));
  EXPECT_EQ(Lines(all, 1, {"End_track"}), (std::vector<std::string>{"3840 End_track "}));
}

TEST_F(MidiFile, NoteTracksOnTheirChannelsWithTheirSettingsAndNames) {
  TProject s = BaseSong();
  s.Note(2).Channel = 2;
  s.Note(4).Channel = 4;
  // The song's channel 2 is index 1 here and channel 1 in midicsv's records, which count from 0.
  // The 128 comes out as two controllers: 1 with 128 / 128 = 1, and 33 with the remainder 0.
  s.Channels[1] = TChannel{25, 100, 30, 128};
  qvtest::SetNote(s, 1, 2, 1, 60);
  qvtest::SetNote(s, 1, 4, 2, 40);
  const auto all = Export(s);
  EXPECT_EQ(Header(all), "1, 3, 960");  // tracks 1 and 3 play nothing
  EXPECT_EQ(Lines(all, 2, {"Title_t"}), (std::vector<std::string>{"0 Title_t \"Track 2\""}));
  // The order counts: controller 121 resets controllers, so it has to come before the modulation
  // it would undo. Controller 123 is All Notes Off, sent at the start and again at the Stop.
  EXPECT_EQ(Lines(all, 2, {"Control_c", "Program_c"}),
            (std::vector<std::string>{"0 Control_c 1, 121, 0", "0 Program_c 1, 25", "0 Control_c 1, 1, 1",
                                      "0 Control_c 1, 33, 0", "0 Control_c 1, 10, 30",
                                      "0 Control_c 1, 7, 100", "0 Control_c 1, 123, 0",
                                      "3600 Control_c 1, 123, 0", "3600 Control_c 1, 123, 0"}));
  // The single note ends at the Stop's All Notes Off, with a note-off of its own before it.
  EXPECT_EQ(Lines(all, 2, kNotes),
            (std::vector<std::string>{"0 Note_on_c 1, 60, 100", "3600 Note_off_c 1, 60, 0"}));
  // The file's third track is the song's track 4: the file numbers what is written, while the
  // title keeps the song's number.
  EXPECT_EQ(Lines(all, 3, {"Title_t"}), (std::vector<std::string>{"0 Title_t \"Track 4\""}));
  EXPECT_EQ(Lines(all, 3, kNotes),
            (std::vector<std::string>{"240 Note_on_c 3, 40, 100", "3600 Note_off_c 3, 40, 0"}));
}

TEST_F(MidiFile, SongsAsPlaySendsThem) {
  struct Case {
    const char* name;
    std::function<void(TProject&)> make;
    int track;  // the file's track to compare
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"single notes follow each other",
       [](TProject& s) {
         qvtest::SetNote(s, 1, 1, 1, 60);
         // Step 3 begins at 2 * 240 = 480. This track sounds one note at a time, so the old note's
         // off comes on the same tick, before the new note.
         qvtest::SetNote(s, 1, 1, 3, 62);
       },
       2,
       {"0 Note_on_c 0, 60, 100", "480 Note_off_c 0, 60, 0", "480 Note_on_c 0, 62, 100",
        "3600 Note_off_c 0, 62, 0"}},
      {"a strummed chord, 20 ms a note (38.4 ticks) from the step's 0",
       [](TProject& s) {
         s.Note(1).Chords = true;
         // Note n of the chord starts n * 38.4 ticks after the step: 38.4, 76.8 and 115.2 become
         // 38, 77 and 115. Adding up a rounded 38 would give 76 and 114 instead.
         s.Note(1).PickedInterval = 20;
         qvtest::SetNote(s, 1, 1, 1, 48);
       },
       2,
       {"38 Note_on_c 0, 48, 100", "77 Note_on_c 0, 52, 100", "115 Note_on_c 0, 55, 100",
        "3600 Note_off_c 0, 48, 0", "3600 Note_off_c 0, 52, 0", "3600 Note_off_c 0, 55, 0"}},
      {"a muted track sends velocity 0",
       [](TProject& s) {
         qvtest::SetNote(s, 1, 1, 1, 60);
         // A note-on of velocity 0 counts as a note-off in MIDI, so nothing sounds and no note-off
         // is expected at the end.
         s.Note(1).Mute = true;
       },
       2,
       {"0 Note_on_c 0, 60, 0"}},
      {"another track's solo silences this one",
       [](TProject& s) {
         qvtest::SetNote(s, 1, 1, 1, 60);
         s.Beat(5).Solo = true;
       },
       2,
       {"0 Note_on_c 0, 60, 0"}},
      {"a repeat count plays the box again, the stop delay runs out",
       [](TProject& s) {
         qvtest::SetNote(s, 1, 1, 1, 60);
         s.RepeatCount = 2;
         // Two passes end at 7680 and the delay adds 8 * 240 = 1920, so the song ends at 9600 and
         // the note-off falls on the start of its last step, 9360.
         s.StopDelay = 1;  // 8 steps of 125 ms
       },
       2,
       {"0 Note_on_c 0, 60, 100", "3840 Note_off_c 0, 60, 0", "3840 Note_on_c 0, 60, 100",
        "9360 Note_off_c 0, 60, 0"}},
      {"drum notes on channel 10",
       [](TProject& s) {
         // Index 3 comes out as key 38 on channel 9, counted from 0. A note-off for the same key
         // goes before each hit, even the first, so the key is released before it is struck again.
         s.Beat(5).DrumIndex = 3;
         qvtest::SetColor(s, 1, 5, 1, clBeat);
         qvtest::SetColor(s, 1, 5, 2, clBeat);
       },
       2,
       {"0 Note_off_c 9, 38, 0", "0 Note_on_c 9, 38, 90", "240 Note_off_c 9, 38, 0",
        "240 Note_on_c 9, 38, 90", "3600 Note_off_c 9, 38, 0"}},
      {"a WAV-sample beat track plays the drum it has without its file",
       [](TProject& s) {
         s.Beat(7).WavFile = "clap.wav";
         s.Beat(7).DrumIndex = -1;
         qvtest::SetColor(s, 1, 7, 4, clBeat);
       },
       2,
       {"720 Note_off_c 9, 37, 0", "720 Note_on_c 9, 37, 90", "3600 Note_off_c 9, 37, 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh song for each case, so that one case's mute, solo or repeat count does not reach the
    // next.
    TProject s = BaseSong();
    c.make(s);
    EXPECT_EQ(Lines(Export(s), c.track, kNotes), c.notes);
  }
}

TEST_F(MidiFile, ATempoChangedBeforeTheExportMovesEveryTick) {
  TProject s = BaseSong();
  s.BPMWhole = 60;  // 250 ms a step: 240 ticks at 1000000 us a quarter
  // Step 2 stays at tick 240, as it would at 120 BPM; the doubled time is in the Tempo event.
  qvtest::SetNote(s, 1, 1, 2, 60);
  const auto all = Export(s);
  EXPECT_EQ(Lines(all, 1, {"Tempo"}), (std::vector<std::string>{"0 Tempo 1000000"}));
  EXPECT_EQ(Lines(all, 2, kNotes),
            (std::vector<std::string>{"240 Note_on_c 0, 60, 100", "3600 Note_off_c 0, 60, 0"}));
}

TEST_F(MidiFile, ASongWithoutRepeatCountIsWrittenOnceThrough) {
  TProject s = BaseSong();
  s.RepeatCount = 0;
  // Box 1 stands in both slots, so its one note is written twice and the song is 2 * 3840 = 7680
  // ticks long. With a repeat count of 0 the slots are played once, which OnceThrough reports.
  qvtest::SetSlots(s, {"1", "1"});
  qvtest::SetNote(s, 1, 1, 1, 60);
  const auto all = Export(s);
  EXPECT_TRUE(written.OnceThrough);
  EXPECT_EQ(Lines(all, 2, {"Note_on_c"}).size(), 2u);
  EXPECT_EQ(Lines(all, 1, {"End_track"}), (std::vector<std::string>{"7680 End_track "}));  // 32 steps
}

TEST_F(MidiFile, AFailedWriteSaysWhyAndLeavesNothing) {
  const auto missing = dir / "no such folder" / "song.mid";
  const std::string error = qv::ExportMessage(ExportMidiFile(BaseSong(), "Song", missing));
  EXPECT_NE(error.find("Cannot write"), std::string::npos);
  EXPECT_NE(error.find("No such file or directory"), std::string::npos);
  // An old file of the name stays whole when the new one cannot be written in its place.
  qvtest::WriteFile(dir / "old.mid", "old");
  std::filesystem::create_directory(dir / "old.mid.d");
  EXPECT_NE(qv::ExportMessage(ExportMidiFile(BaseSong(), "Song", dir / "old.mid.d", nullptr)), "");
  EXPECT_EQ(qvtest::ReadFile(dir / "old.mid"), "old");
  std::size_t left = 0;
  // Counts whatever is neither the old file nor the folder, so a temporary file left behind by a
  // failed write would show.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    left += e.path().filename() != "old.mid" && e.path().filename() != "old.mid.d";
  EXPECT_EQ(left, 0u);
}

// ---- Karaoke ----

namespace {

// Builds lyrics from pairs of a position in audio frames and a text. The mode is "0" for
// syllables, "1" for words and "2" for rows.
TTimingData Timing(const char* mode, const std::vector<std::pair<std::int64_t, std::string>>& pairs) {
  TTimingData d;
  d.Header.AddIndex = mode;
  for (const auto& [pos, text] : pairs) d.Pairs.push_back({pos, text});
  return d;
}

}  // namespace

TEST_F(MidiFile, KaraokeWordsAtTheirTimesWithLineMarks) {
  struct Case {
    const char* name;
    TTimingData data;
    // In frames, and taken off the positions: 44100 - 22050 leaves half a second, 960 ticks, and
    // less the 480 of the first 250 ms that is tick 480. The second word would fall at -480 and
    // waits at 480, so the words keep their order.
    std::int64_t sync;
    std::vector<std::string> words;
  };
  // 44100 frames a second; 120 BPM: 1920 ticks a second, the first step 250 ms after the press.
  const Case cases[] = {
      {"words",
       Timing("1", {{44100, "Hello "}, {66150, "world "}, {88200, "/second "}, {110250, "line "}}),
       0,
       {"1440 \\Hello ", "2400 world ", "3360 /second ", "4320 line "}},
      {"syllables",
       Timing("0", {{22050, "Hap"}, {33075, "py "}, {44100, "/birth"}, {55125, "day "}}),
       0,
       {"480 \\Hap", "960 py ", "1440 /birth", "1920 day "}},
      {"rows, each after the first on a line of its own",
       Timing("2", {{44100, "First row  "}, {88200, "Second row  "}}),
       0,
       {"1440 \\First row", "3360 /Second row"}},
      {"the sync offset moves every word; one due before another waits for it",
       Timing("1", {{44100, "Early "}, {22050, "late "}}),
       22050,
       {"480 \\Early ", "480 late "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "song.kar";
    ASSERT_EQ(qv::ExportMessage(ExportKaraokeFile(BaseSong(), "Sing", TTimedLyrics{c.data, 44100}, c.sync, file)), "");
    const auto all = ReadBack(file);
    EXPECT_EQ(Texts(all, 1),
              (std::vector<std::string>{"0 @KMIDI KARAOKE FILE", "0 @V0100", "0 @IQuintavel"}));
    EXPECT_EQ(Lines(all, 2, {"Title_t"}), (std::vector<std::string>{"0 Title_t \"Words\""}));
    std::vector<std::string> words = Texts(all, 2);
    // The calls of front() and erase() below need at least one entry, so an empty list has to end
    // the test here.
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), "0 @TSing");
    words.erase(words.begin());
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(MidiFile, KaraokeLettersBeyondAsciiReadBackTheSame) {
  struct Case {
    const char* name;
    std::string title, first, second;
    bool cp1252;  // written in the 8-bit encoding karaoke players read, else UTF-8
  };
  const Case cases[] = {
      {"Latin letters: Windows-1252", "Fête", "Grüße ", "/señor ", true},
      {"the 1252 letters above Latin-1", "Œuvre", "“Ça” ", "/€uro ", true},
      {"letters 1252 has no place for: UTF-8", "Песня", "Привет ", "/мир ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "song.kar";
    const TTimingData data = Timing("1", {{44100, c.first}, {88200, c.second}});
    ASSERT_EQ(qv::ExportMessage(ExportKaraokeFile(BaseSong(), c.title, TTimedLyrics{data, 44100}, 0, file)), "");
    std::vector<std::string> words = Texts(ReadBack(file), 2);
    ASSERT_EQ(words.size(), 3u);
    const auto read = [&](const std::string& bytes) { return c.cp1252 ? Windows1252ToUtf8(bytes) : bytes; };
    EXPECT_EQ(read(words[0]), "0 @T" + c.title);
    EXPECT_EQ(read(words[1]), "1440 \\" + c.first);
    EXPECT_EQ(read(words[2]), "3360 " + c.second);
    // The tick, the space and the backslash before the word take six bytes. Windows-1252 has one
    // byte a letter, so "Grüße " takes 6 bytes where UTF-8 needs 8, and the size shows which
    // encoding was written.
    EXPECT_EQ(words[1].size() - 6, c.cp1252 ? std::u32string(ToU32(c.first)).size() : c.first.size());
  }
}
