#include "audio/io/sample_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/stream_clock.h"
#include "temp_dir.h"

namespace {

constexpr double kRate = 44100;
constexpr double kNsPerFrame = 1e9 / kRate;

void WriteWav(const std::filesystem::path& path, int channels, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

struct Mix {
  std::vector<float> left, right;
};

// Renders one block whose first frame belongs to send time 0.
Mix RenderBlock(qv::TSamplePlayer& player, int frames, std::int64_t windowNs = 0) {
  Mix mix{std::vector<float>(frames), std::vector<float>(frames)};
  player.Render(mix.left.data(), mix.right.data(), frames, windowNs, kNsPerFrame, kRate);
  return mix;
}

std::int64_t AtFrame(int frame) { return static_cast<std::int64_t>(std::ceil(frame * kNsPerFrame)); }

// A mono ramp of 200 frames, 0.001 .. 0.200, loaded into the player; its samples are returned.
std::vector<float> LoadRamp(const qvtest::TempDir& dir, qv::TSamplePlayer& player) {
  std::vector<float> ramp(200);
  for (int i = 0; i < 200; ++i) ramp[i] = (i + 1) / 1000.0f;
  WriteWav(dir / "ramp.wav", 1, ramp);
  EXPECT_EQ(qv::SampleFileMessage(player.Load((dir / "ramp.wav").string())), "");
  return ramp;
}

TEST(SamplePlayer, MissingOrUnreadableFileGivesAClearErrorAndKeepsTheOldFile) {
  qvtest::TempDir dir;
  qv::TSamplePlayer player;
  EXPECT_EQ(qv::SampleFileMessage(player.Load((dir / "none.wav").string())),
            "Wave file could not be found: " + (dir / "none.wav").string());
  qvtest::WriteFile(dir / "bad.wav", "this is not a sound file");
  WriteWav(dir / "good.wav", 1, std::vector<float>(100, 0.5f));
  ASSERT_EQ(qv::SampleFileMessage(player.Load((dir / "good.wav").string())), "");
  const std::string error = qv::SampleFileMessage(player.Load((dir / "bad.wav").string()));
  EXPECT_EQ(error.rfind("Wave file could not be read: " + (dir / "bad.wav").string(), 0), 0u) << error;
  EXPECT_EQ(player.FileName(), (dir / "good.wav").string());
}

TEST(SamplePlayer, StartsAtItsOwnSampleFromFrameZeroAndRestarts) {
  qvtest::TempDir dir;
  qv::TSamplePlayer player;
  LoadRamp(dir, player);
  player.StartAt(AtFrame(37));
  Mix mix = RenderBlock(player, 100);
  EXPECT_EQ(mix.left[36], 0.0f);
  EXPECT_FLOAT_EQ(mix.left[37], 0.001f);
  EXPECT_FLOAT_EQ(mix.right[38], 0.002f);  // a mono file feeds both sides
  EXPECT_TRUE(player.Playing());
  player.StartAt(AtFrame(10));  // again: from frame 0 of the file
  mix = RenderBlock(player, 100);
  EXPECT_FLOAT_EQ(mix.left[9], (63 + 9 + 1) / 1000.0f);
  EXPECT_FLOAT_EQ(mix.left[10], 0.001f);
}

TEST(SamplePlayer, StopVolumeMuteAndTheEndOfTheFile) {
  qvtest::TempDir dir;
  WriteWav(dir / "flat.wav", 2, std::vector<float>(2 * 50, 0.5f));
  qv::TSamplePlayer player;
  ASSERT_EQ(qv::SampleFileMessage(player.Load((dir / "flat.wav").string())), "");
  player.SetVolume(0.5f);
  player.StartAt(AtFrame(0));
  player.StopAt(AtFrame(20));
  Mix mix = RenderBlock(player, 40);
  EXPECT_FLOAT_EQ(mix.left[19], 0.25f);
  EXPECT_EQ(mix.left[20], 0.0f);
  player.SetMute(true);
  player.StartAt(AtFrame(0));
  mix = RenderBlock(player, 40);
  EXPECT_EQ(mix.left[5], 0.0f);
  player.SetMute(false);
  player.SetVolume(1.0f);
  mix = RenderBlock(player, 40);  // the rest of the 50 frames, then silence
  EXPECT_FLOAT_EQ(mix.left[0], 0.5f);
  EXPECT_EQ(mix.left[15], 0.0f);
  EXPECT_FALSE(player.Playing());
}

// Pause holds the sample where it stands and Resume goes on from that frame; Resume after a Stop,
// or without a Pause, starts nothing, and a Start after a Pause begins again at frame 0.
TEST(SamplePlayer, PauseHoldsThePositionAndResumeGoesOnFromIt) {
  qvtest::TempDir dir;
  qv::TSamplePlayer player;
  const std::vector<float> ramp = LoadRamp(dir, player);
  player.StartAt(AtFrame(0));
  player.PauseAt(AtFrame(30));
  Mix mix = RenderBlock(player, 60);
  EXPECT_FLOAT_EQ(mix.left[29], ramp[29]);
  EXPECT_EQ(mix.left[30], 0.0f);
  EXPECT_EQ(mix.left[59], 0.0f);
  EXPECT_FALSE(player.Playing());

  player.ResumeAt(AtFrame(70));
  mix = RenderBlock(player, 60, AtFrame(60));
  EXPECT_EQ(mix.left[9], 0.0f);
  EXPECT_FLOAT_EQ(mix.left[10], ramp[30]) << "resumed where it paused";
  EXPECT_FLOAT_EQ(mix.left[59], ramp[79]);
  EXPECT_TRUE(player.Playing());

  player.ResumeAt(AtFrame(120));  // not paused: it plays on unchanged
  mix = RenderBlock(player, 10, AtFrame(120));
  EXPECT_FLOAT_EQ(mix.left[0], ramp[80]);

  player.StopAt(AtFrame(130));
  player.ResumeAt(AtFrame(131));  // stopped, not paused
  mix = RenderBlock(player, 10, AtFrame(130));
  EXPECT_EQ(mix.left[5], 0.0f);
  EXPECT_FALSE(player.Playing());

  player.StartAt(AtFrame(140));
  player.PauseAt(AtFrame(145));
  player.StartAt(AtFrame(148));  // a Start after a Pause begins again
  mix = RenderBlock(player, 10, AtFrame(140));
  EXPECT_FLOAT_EQ(mix.left[4], ramp[4]);
  EXPECT_EQ(mix.left[6], 0.0f);
  EXPECT_FLOAT_EQ(mix.left[8], ramp[0]);
}

TEST(SamplePlayer, LoadingWhileTheAudioThreadRendersIsSafe) {
  qvtest::TempDir dir;
  WriteWav(dir / "a.wav", 1, std::vector<float>(5000, 0.1f));
  WriteWav(dir / "b.wav", 1, std::vector<float>(3000, 0.2f));
  qv::TSamplePlayer player;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> l(256), r(256);
    std::int64_t t = 0;
    while (!stop) {
      player.Render(l.data(), r.data(), 256, t, kNsPerFrame, kRate);
      t += AtFrame(256);
    }
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(qv::SampleFileMessage(player.Load((dir / (i % 2 ? "a.wav" : "b.wav")).string())), "");
    player.Start();
  }
  stop = true;
  audio.join();
}

}  // namespace

// On a live stream a beat sample sent at the moment a block's callback runs starts one server
// block later (where the stream clock places its send time), at its own frame: not a whole graph
// buffer later when the server asks for smaller blocks.
TEST(SamplePlayer, ASampleSentNowStartsOneServerBlockLater) {
  constexpr unsigned kBuffer = 256;
  for (const unsigned block : {64u, 128u, 256u}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    qvtest::TempDir dir;
    qv::TSamplePlayer player;
    LoadRamp(dir, player);
    qv::TStreamClock clock;
    clock.Reset(kRate, kBuffer);
    const double period = block * kNsPerFrame;
    double now = 1e9;
    std::uint64_t frame = 0;
    std::vector<float> heard;
    for (int k = 0; k < 700; ++k, frame += block, now += period) {
      clock.Update(frame, static_cast<std::int64_t>(now), block);
      if (k == 600) {  // the line has settled: sent as this callback runs
        player.StartAt(static_cast<std::int64_t>(now));
      }
      const Mix mix = RenderBlock(player, static_cast<int>(block), clock.SendTimeOfFrame(frame));
      if (k >= 600) heard.insert(heard.end(), mix.left.begin(), mix.left.end());
    }
    const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, heard.end()) << "the sample never started";
    EXPECT_EQ(static_cast<unsigned>(first - heard.begin()), block) << "frames after the frame it was sent at";
    EXPECT_FLOAT_EQ(*first, 0.001f) << "from its own first sample";
  }
}
