// The export on several threads: the same samples, bit for bit, whatever their number; a
// Cancel that ends it at once; a thread that fails ends it with its message and no file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/io/synth_parts.h"
#include "dense_song.h"
#include "export/export_messages.h"
#include "export/io/audio_export.h"
#include "project/beat_presets.h"
#include "project/project_loader.h"
#include "project/project_messages.h"
#include "temp_dir.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

// The demo's first slot alone, once through: a few seconds of its every track.
TProject ShortDemo() {
  const TProjLoadResult loaded = ReadProjectFile(DemoProjectPath(QV_GENERATED_DIR), TProject(), ELoadMode::Open);
  EXPECT_TRUE(loaded.Ok()) << ProjectMessage(loaded.Error);
  TProject song = loaded.Ok() ? loaded.Project->Song : TProject();
  for (int k = 1; k < kSlots; ++k) song.Arrangement.Slots[k].Caption = "<";
  song.RepeatCount = 1;
  return song;
}

TAudioExportSettings Settings(const fs::path& out, int jobs) {
  TAudioExportSettings s;
  s.OutPath = out.string();
  s.Format = EExportFormat::WavFloat;
  s.Jobs = jobs;
  return s;
}

// The parts share the notes out evenly: a heavy channel's keys over several parts (each then
// given the channel's other messages), the drums whole, a song without notes in one part.
TEST(ExportJobs, ThePartsShareTheNotesOutKeyByKeyButTheDrumsWhole) {
  constexpr int kDrums = 9;
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, double>> notes;  // channel, key, seconds
    int parts;
    std::vector<std::pair<int, int>> together;  // keys of a channel that share a part: channel, key
    std::vector<std::pair<int, int>> apart;
  };
  const Case cases[] = {
      {"no notes", {}, 1, {}, {}},
      {"one key", {{0, 60, 5}}, 1, {}, {}},
      {"one channel's chord", {{0, 60, 5}, {0, 64, 5}, {0, 67, 5}, {0, 70, 5}, {0, 72, 1}}, 4, {}, {{0, 60}, {0, 64}}},
      {"the drums beside a chord", {{kDrums, 36, 9}, {kDrums, 42, 1}, {2, 48, 4}, {2, 55, 4}}, 3,
       {{kDrums, 36}, {kDrums, 42}}, {{2, 48}, {2, 55}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::array<double, 128>, 16> load{};
    for (const auto& [channel, key, seconds] : c.notes) load[channel][key] = seconds;
    const TSynthPlan plan = PlanSynthParts(load, kDrums);
    EXPECT_EQ(plan.Parts, c.parts);
    for (const auto& [channel, key, seconds] : c.notes) {
      const int part = plan.PartOfKey[channel][key];
      EXPECT_LT(part, plan.Parts);
      EXPECT_TRUE(plan.PartsOfChannel[channel] & (1u << part)) << "the part of a key is given its channel";
    }
    for (const auto& [channel, key] : c.together)
      EXPECT_EQ(plan.PartOfKey[channel][key], plan.PartOfKey[c.together[0].first][c.together[0].second]);
    if (!c.apart.empty()) {
      EXPECT_NE(plan.PartOfKey[c.apart[0].first][c.apart[0].second], plan.PartOfKey[c.apart[1].first][c.apart[1].second]);
    }
  }
}

TEST(ExportJobs, TheFileIsTheSameOnAnyNumberOfThreads) {
  const struct {
    const char* name;
    TProject song;
  } songs[] = {{"the demo", ShortDemo()}, {"a dense song", qvtest::DenseSong(1)}};
  for (const auto& s : songs) {
    SCOPED_TRACE(s.name);
    qvtest::TempDir dir;
    std::string first;
    // A slow part: the others render chunks ahead of it, into the slots the graph plays later.
    const struct {
      int jobs;
      int slowPart;  // -1: none
    } runs[] = {{1, -1}, {2, -1}, {3, -1}, {ExportJobs(0), -1}, {4, 0}, {4, 1}};
    for (const auto& run : runs) {
      SCOPED_TRACE(testing::Message() << run.jobs << " jobs, slow part " << run.slowPart);
      const fs::path out = dir / ("jobs" + std::to_string(run.jobs) + "slow" + std::to_string(run.slowPart) + ".wav");
      TAudioExportSettings settings = Settings(out, run.jobs);
      if (run.slowPart >= 0)
        settings.OnPartRender = [slow = run.slowPart](int part) {
          if (part == slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
      TAudioExportProgress progress;
      const TAudioExportResult result = ExportSongAudio(s.song, settings, progress);
      ASSERT_TRUE(result.Ok) << ExportMessage(result.Error);
      // The samples, bit for bit: a float WAV's header holds the time it was written.
      const std::string file = qvtest::ReadFile(out);
      const std::size_t data = file.find("data");
      ASSERT_NE(data, std::string::npos);
      const std::string written = file.substr(data);
      if (first.empty()) {
        first = written;
        EXPECT_GT(result.Frames, 44100);
      } else {
        EXPECT_TRUE(written == first) << "the file differs from the one of one thread";
      }
    }
  }
}

TEST(ExportJobs, ACancelWithSeveralThreadsEndsTheExportAndLeavesNoFile) {
  qvtest::TempDir dir;
  const fs::path out = dir / "song.wav";
  TAudioExportJob job(qvtest::DenseSong(200), Settings(out, 4));
  while (job.Progress().DoneUs.load() < 500'000 && !job.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  job.Cancel();
  while (!job.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(job.Result().Cancelled);
  EXPECT_FALSE(job.Result().Ok);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ExportJobs, APartsThreadThatFailsEndsTheExportWithItsMessageAndNoFile) {
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    qvtest::TempDir dir;
    const fs::path out = dir / "song.wav";
    qvtest::WriteFile(out, "an old file");
    TAudioExportSettings settings = Settings(out, jobs);
    std::atomic<int> chunks{0};
    settings.OnPartRender = [&chunks](int part) {
      if (part == 1 && chunks.fetch_add(1) == 3) throw std::runtime_error("no memory");
    };
    TAudioExportProgress progress;
    const TAudioExportResult result = ExportSongAudio(qvtest::DenseSong(2), settings, progress);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(ExportMessage(result.Error), "The synthesiser could not be started");
    EXPECT_EQ(qvtest::ReadFile(out), "an old file");
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path(), out);  // no temporary left
  }
}

// The later parts read the SoundFont after the first: a font the first cannot load fails every
// part, and the export ends with its words and no file.
TEST(ExportJobs, ASoundFontThatDoesNotLoadEndsTheExportOfEveryPart) {
  qvtest::TempDir dir;
  const fs::path notAFont = dir / "gm.sf2";
  qvtest::WriteFile(notAFont, "RIFF, but not a SoundFont");
  const struct {
    const char* name;
    fs::path font;
    ESynthError error;
  } cases[] = {{"missing", dir / "none.sf2", ESynthError::SoundFontMissing},
               {"not a SoundFont", notAFont, ESynthError::SoundFontNotASoundFont}};
  for (const auto& c : cases) {
    for (int jobs : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << jobs << " jobs");
      const fs::path out = dir / "song.wav";
      TAudioExportSettings settings = Settings(out, jobs);
      settings.SoundFont = c.font.string();
      TAudioExportProgress progress;
      const TAudioExportResult result = ExportSongAudio(qvtest::DenseSong(1), settings, progress);
      EXPECT_FALSE(result.Ok);
      EXPECT_EQ(result.Error.Code, EExportError::SynthNotStarted);
      EXPECT_EQ(result.Error.Synth.Code, c.error);
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

}  // namespace
