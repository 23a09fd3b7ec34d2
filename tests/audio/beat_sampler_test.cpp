/*
 * Syncs a song with one readable and one missing wave file into the engine's players, then again
 * after one path is cleared, checking the errors returned and the file each player holds.
 */
#include "audio/io/beat_sampler.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_messages.h"
#include "audio/io/embedded_synth.h"
#include "temp_dir.h"

using namespace qv;

namespace {

void WriteShortWav(const std::filesystem::path& path) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // At 44100 Hz, 441 frames last 10 ms.
  std::vector<short> frames(441, 1000);
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
  sf_close(f);
}

TEST(BeatSampler, FollowsTheSongsWaveFilesAndReportsUnreadableOnes) {
  qvtest::TempDir dir;
  WriteShortWav(dir / "kick.wav");
  TEmbeddedSynth synth("/nonexistent.sf2");
  TAudioEngine engine(synth);
  TEngineBeatSampler sampler(engine);

  TProject song;
  song.Beat(5).WavFile = (dir / "kick.wav").string();
  song.Beat(6).WavFile = (dir / "missing.wav").string();
  const auto errors = sampler.Sync(song);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(SampleFileMessage(errors[0]).find("missing.wav"), std::string::npos);
  EXPECT_EQ(errors[0].Code, ESampleFileError::Missing);
  // Beat 5 feeds player 0 and beat 6 player 1, so the failed load must leave player 1 without a
  // file name.
  EXPECT_EQ(engine.Player(0).FileName(), song.Beat(5).WavFile);
  EXPECT_TRUE(engine.Player(1).FileName().empty());

  song.Beat(5).WavFile.clear();  // the track's file was closed
  // Beat 6 still names the missing file, so a repeated sync reports it again.
  EXPECT_TRUE(sampler.Sync(song).size() == 1u);
  EXPECT_TRUE(engine.Player(0).FileName().empty());
}

}  // namespace
