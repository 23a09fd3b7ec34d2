// Where an export ends: the tail after the song's Stop lasts until the mix has died away below
// what the file's format can hold (or 3 s), and a song too long to write is refused with its
// length before anything is made.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "export/export_messages.h"
#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "export/audio_format.h"
#include "export/event_source.h"
#include "export/export_tail.h"
#include "export/io/audio_export.h"
#include "temp_dir.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr std::size_t kBlock = kExportBlockFrames;
constexpr std::int64_t kHoldFrames = kExportTailHoldUs * kRate / 1'000'000;

// The frames a tail is fed (in blocks) until it ends.
std::int64_t TailLength(const std::vector<float>& sound, float level) {
  TExportTail tail(level, kRate, kExportTailMaxUs);
  for (std::size_t at = 0; 2 * at < sound.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, sound.size() / 2 - at);
    if (tail.Feed(sound.data() + 2 * at, n)) return tail.Frames();
  }
  return -1;
}

// A tone that starts at 100 times the level and has fallen to half of it at quietAt.
std::vector<float> Ringing(std::int64_t frames, std::int64_t quietAt, float level) {
  std::vector<float> v(2 * static_cast<std::size_t>(frames));
  const double decay = std::log(100.0 / 0.5) / static_cast<double>(quietAt);  // 100x the level -> 0.5x
  for (std::int64_t i = 0; i < frames; ++i) {
    const double amp = 100.0 * level * std::exp(-decay * static_cast<double>(i));
    const float s = static_cast<float>(amp * std::sin(2 * 3.14159265 * 440.0 * i / kRate));
    v[2 * i] = s;
    v[2 * i + 1] = -s;
  }
  return v;
}

TEST(ExportTail, EndsAShortHoldAfterTheMixFallsBelowTheFormatsLeastStep) {
  for (EExportFormat format : {EExportFormat::Wav16, EExportFormat::WavFloat}) {
    SCOPED_TRACE(ExportFormatName(format));
    const float level = ExportSilenceLevel(format);
    const std::int64_t quietAt = kRate / 2;
    const std::vector<float> ringing = Ringing(4 * kRate, quietAt, level);
    std::int64_t lastLoud = 0;
    for (std::size_t i = 0; i < ringing.size(); ++i)
      if (std::fabs(ringing[i]) >= level) lastLoud = static_cast<std::int64_t>(i / 2);
    const std::int64_t length = TailLength(ringing, level);
    EXPECT_GE(length, lastLoud + kHoldFrames);
    EXPECT_LE(length, lastLoud + kHoldFrames + static_cast<std::int64_t>(kBlock));
  }
}

TEST(ExportTail, AQuietGapShorterThanTheHoldDoesNotEndItAndARingingSoundIsCutAt3s) {
  const float level = ExportSilenceLevel(EExportFormat::Wav24);
  EXPECT_NEAR(20 * std::log10(level), -90.0, 0.01);
  EXPECT_FLOAT_EQ(ExportSilenceLevel(EExportFormat::Wav16), 1.0f / 32768);
  // An echo 40 ms after the sound stopped, another 40 ms after that.
  std::vector<float> echoes(2 * kRate, 0.0f);
  for (std::int64_t at : {0L, kRate * 40L / 1000, kRate * 80L / 1000})
    for (std::int64_t i = at; i < at + 200; ++i) echoes[2 * i] = 0.1f;
  const std::int64_t lastEcho = kRate * 80 / 1000 + 199;
  EXPECT_GE(TailLength(echoes, level), lastEcho + kHoldFrames);
  // A sound that never dies away.
  const std::vector<float> hum = qvtest::Sine(440, kRate, 5 * kRate, 2, 0.01f);
  EXPECT_EQ(TailLength(hum, level), 3 * kRate + static_cast<std::int64_t>(kBlock) - (3 * kRate) % kBlock);
}

TEST(ExportTail, TheExportedFileEndsSoonAfterItsNotesHaveDiedAway) {
  TProject song = qvtest::QuietSong();
  song.BPMWhole = 150;
  song.RepeatCount = 1;
  song.StopDelay = 0;
  qvtest::SetSlots(song, {"1"});
  for (int step : {1, 9, 16}) qvtest::SetNote(song, 1, 1, step, 60 + step);
  const std::int64_t songFrames = FrameAt(1'700'000, kRate);
  for (EExportFormat format : {EExportFormat::Wav16, EExportFormat::WavFloat}) {
    SCOPED_TRACE(ExportFormatName(format));
    TAudioExportSettings s;
    s.Format = format;
    TAudioExportProgress progress;
    std::vector<float> out;
    const TAudioExportResult r = RenderSongAudio(song, s, progress, [&](const float* f, std::size_t n) {
      out.insert(out.end(), f, f + 2 * n);
      return qv::TExportError();
    });
    ASSERT_TRUE(r.Ok) << qv::ExportMessage(r.Error);
    const float level = ExportSilenceLevel(format);
    std::int64_t lastLoud = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (std::fabs(out[i]) >= level) lastLoud = static_cast<std::int64_t>(i / 2);
    // The notes rang past the song's end; the file ends the hold after they fell silent.
    EXPECT_GT(lastLoud, songFrames);
    EXPECT_GE(r.Frames, lastLoud + kHoldFrames);
    EXPECT_LE(r.Frames, lastLoud + kHoldFrames + 2 * static_cast<std::int64_t>(kBlock));
    EXPECT_LT(r.Frames, songFrames + FrameAt(kExportTailMaxUs, kRate));
  }
}

TEST(ExportLength, IsTheSongsLengthAsPlayKnowsItBeforeAnythingRenders) {
  struct Case {
    const char* name;
    int bpm, repeats, stopDelay;
    std::vector<std::string> slots;
    bool manual;               // a track takes notes by hand: Play plays once
    std::int64_t expectedUs;
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      // 150 BPM: 100 ms steps; one box is 16 steps and the stop comes one step after.
      {"once through", 150, 0, 0, {"1"}, false, 1'700'000, "0:00:02", false},
      {"three repeats of two boxes and 1 s", 150, 3, 1, {"1", "2"}, false, 10'700'000, "0:00:11", false},
      {"by hand, once", 150, 50, 0, {"1"}, true, 1'700'000, "0:00:02", false},
      {"the largest count of one box", 150, 9999, 0, {"1"}, false, 15'998'500'000, "4:26:39", true},
      // 90 BPM: 167 ms steps.
      {"the largest count of eight boxes", 90, 9999, 1, {"1", "2", "3", "4", "5", "6", "7", "8"}, false,
       (std::int64_t{8} * 9999 * 16 + 1 + 1000 / 167) * 167'000, "59:22:20", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProject song = qvtest::QuietSong();
    song.BPMWhole = c.bpm;
    song.BPMTenths = 0;
    song.RepeatCount = c.repeats;
    song.StopDelay = c.stopDelay;
    song.Note(1).ManualEntry = c.manual;
    qvtest::SetSlots(song, c.slots);
    EXPECT_EQ(ExportSongLengthUs(song), c.expectedUs);
    EXPECT_EQ(ExportLengthText(c.expectedUs), c.text);
    const std::string problem = qv::ExportMessage(ExportLengthProblem(song));
    EXPECT_EQ(!problem.empty(), c.refused) << problem;
    if (c.refused) {
      EXPECT_NE(problem.find(std::string("plays for ") + c.text), std::string::npos) << problem;
      EXPECT_NE(problem.find("4:00:00"), std::string::npos) << problem;
      // Refused before a file is made or a sound is rendered.
      qvtest::TempDir dir;
      TAudioExportSettings s;
      s.OutPath = (dir / "endless.wav").string();
      TAudioExportProgress progress;
      const TAudioExportResult r = ExportSongAudio(song, s, progress);
      EXPECT_FALSE(r.Ok);
      EXPECT_EQ(qv::ExportMessage(r.Error), problem);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
    }
  }
  EXPECT_EQ(ExportWritingMessage(192'000'000, "song.wav"), "Writing 0:03:12 of sound to \"song.wav\".");
}

TEST(ExportFormatName, TheBoxsFormatGivesTheNameItsExtension) {
  struct Case {
    const char* name;
    EExportFormat format;
    const char* expected;
  };
  const Case cases[] = {
      {"song.wav", EExportFormat::Flac, "song.flac"},   {"song.WAVE", EExportFormat::Ogg, "song.ogg"},
      {"song.flac", EExportFormat::Wav24, "song.wav"},  {"song.wave", EExportFormat::WavFloat, "song.wave"},
      {"song", EExportFormat::Flac, "song.flac"},       {"my.song", EExportFormat::Ogg, "my.song.ogg"},
      {"song.ogg", EExportFormat::Ogg, "song.ogg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportNameForFormat(c.name, c.format), c.expected) << c.name;
}

}  // namespace
