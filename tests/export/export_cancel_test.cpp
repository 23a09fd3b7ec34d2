// Cancel acts in every stage of an export, its loads included: the export ends as cancelled,
// with nothing under the name but what was there and no partial file. Each stage is held by the
// test hook while Cancel is pressed, so the check is seen without timing it (bench/ times it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "export/export_messages.h"
#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "effects/io/fx_proxy.h"
#include "export/io/audio_export.h"
#include "temp_dir.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

// A short song with a beat sample and track 0's file, so every load stage happens; the old
// file of the export's name stays.
struct TCancelFixture {
  qvtest::TempDir dir;
  TProject song = qvtest::QuietSong();
  TAudioExportSettings settings;
  TCancelFixture() {
    EXPECT_TRUE(qvtest::WriteSound(dir / "clap.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                   qvtest::Sine(1500, 44100, 3000, 1, 0.4f)));
    EXPECT_TRUE(qvtest::WriteSound(dir / "backing.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                   qvtest::Sine(220, 44100, 2 * 44100, 2, 0.3f)));
    song.BPMWhole = 150;
    song.RepeatCount = 1;
    song.StopDelay = 0;
    qvtest::SetSlots(song, {"1"});
    for (int step : {1, 16}) qvtest::SetNote(song, 1, 1, step, 60);
    song.Beat(6).WavFile = (dir / "clap.wav").string();
    song.Beat(6).DrumIndex = -1;
    qvtest::SetColor(song, 1, 6, 1, clBeat);
    settings.AudioFile = (dir / "backing.wav").string();
    settings.OutPath = (dir / "song.wav").string();
    qvtest::WriteFile(settings.OutPath, "old file");
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
  }
};

template <class F>
bool WaitFor(F done) {
  // Generous: only an export that never gets there fails.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
    if (done()) return true;
  return done();
}

// The export run as a job, held in `stage` until Cancel has been pressed from this thread.
void CancelIn(TCancelFixture& f, EExportStage stage) {
  std::mutex m;
  std::vector<EExportStage> seen;
  std::atomic<bool> reached{false}, release{false};
  f.settings.OnStage = [&](EExportStage s) {
    {
      std::lock_guard lock(m);
      seen.push_back(s);
    }
    if (s != stage) return;
    reached.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const std::size_t before = f.Entries();
  TAudioExportJob job(f.song, f.settings);
  ASSERT_TRUE(WaitFor([&] { return reached.load() || job.Done(); }));
  ASSERT_TRUE(reached.load()) << qv::ExportMessage(job.Result().Error);
  job.Cancel();
  release.store(true);
  ASSERT_TRUE(WaitFor([&] { return job.Done(); }));
  EXPECT_TRUE(job.Result().Cancelled) << qv::ExportMessage(job.Result().Error);
  EXPECT_FALSE(job.Result().Ok);
  EXPECT_EQ(qv::ExportMessage(job.Result().Error), "");
  {
    std::lock_guard lock(m);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), stage);  // it went no further
  }
  EXPECT_EQ(qvtest::ReadFile(f.settings.OutPath), "old file");
  EXPECT_EQ(f.Entries(), before);  // no partial file beside it
  // A load the Cancel left (the SoundFont's) ends by itself, and the helpers are gone.
  EXPECT_TRUE(TFxProxy::AwaitThreads(std::chrono::seconds(60)));
}

TEST(ExportCancel, ACancelInAnyStageEndsTheExportAndLeavesNoFile) {
  for (EExportStage stage : {EExportStage::Start, EExportStage::SoundFont, EExportStage::Samples,
                             EExportStage::AudioFile, EExportStage::Render, EExportStage::Tail}) {
    SCOPED_TRACE(static_cast<int>(stage));
    TCancelFixture f;
    CancelIn(f, stage);
  }
}

TEST(ExportCancel, ACancelJustAfterTheStartEndsALongExport) {
  TCancelFixture f;
  f.song.RepeatCount = 500;
  const std::size_t before = f.Entries();
  TAudioExportJob job(f.song, f.settings);
  job.Cancel();
  ASSERT_TRUE(WaitFor([&] { return job.Done(); }));
  EXPECT_TRUE(job.Result().Cancelled) << qv::ExportMessage(job.Result().Error);
  EXPECT_EQ(qvtest::ReadFile(f.settings.OutPath), "old file");
  EXPECT_EQ(f.Entries(), before);
}

#ifdef QV_FXHOST
// The effect's load: a plug-in that loads, and one whose load never answers (without the
// Cancel its wait would end only when the helper is taken for hung, with an error).
TEST(ExportCancel, ACancelDuringTheEffectsLoadGivesItsHelperUp) {
  ::setenv("QUINTAVEL_FXHOST", QV_FXHOST, 1);
  for (const char* plugin : {"gain", "hang_entry"}) {
    SCOPED_TRACE(plugin);
    TCancelFixture f;
    f.settings.Effect =
        TExportEffect{std::string(QV_FX_PLUGIN_DIR) + "/fx_" + plugin + ".so", EFxKind::Vst2, {}, {}};
    CancelIn(f, EExportStage::Effect);
  }
}

// A plug-in that hangs in a block (its 100th): the Cancel gives its helper up rather than
// waiting for the hang to be found, and the export ends as cancelled.
TEST(ExportCancel, ACancelWhileTheEffectHangsInABlockEndsTheExport) {
  ::setenv("QUINTAVEL_FXHOST", QV_FXHOST, 1);
  TCancelFixture f;
  f.song.RepeatCount = 100;
  f.settings.Effect = TExportEffect{std::string(QV_FX_PLUGIN_DIR) + "/fx_hang.so", EFxKind::Vst2, {}, {}};
  const std::size_t before = f.Entries();
  TAudioExportJob job(f.song, f.settings);
  // Held where the hang is: the song's time written stops short of its 100th block.
  const std::int64_t hungAt = (100 - 4) * std::int64_t{kExportBlockFrames} * 1'000'000 / 44100;
  ASSERT_TRUE(WaitFor([&] { return job.Progress().DoneUs.load() >= hungAt || job.Done(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the few blocks to the hang
  ASSERT_FALSE(job.Done()) << qv::ExportMessage(job.Result().Error);
  job.Cancel();
  ASSERT_TRUE(WaitFor([&] { return job.Done(); }));
  EXPECT_TRUE(job.Result().Cancelled) << qv::ExportMessage(job.Result().Error);
  EXPECT_EQ(qvtest::ReadFile(f.settings.OutPath), "old file");
  EXPECT_EQ(f.Entries(), before);
}
#endif

}  // namespace
