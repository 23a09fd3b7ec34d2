#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "audio/io/audio_engine.h"
#include "audio/io/sample_player.h"
#include "audio/audio_messages.h"
#include "audio/mixer_rules.h"
#include "audio/stream_clock.h"
#include "audio_fixtures.h"
#include "offline_graph.h"
#include "temp_dir.h"

namespace {

using qvtest::Graph;
constexpr double kRate = qv::TEmbeddedSynth::kSampleRate;

// Halves what passes it; counts its own life so a test sees when it is released.
class THalvingHost : public qv::IEffectHost {
 public:
  explicit THalvingHost(std::atomic<int>* alive = nullptr) : alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~THalvingHost() override {
    if (alive_) --*alive_;
  }
  bool Prepare(double, unsigned) override { return true; }
  void Process(const float* const in[2], float* const out[2], unsigned frames) override {
    for (unsigned i = 0; i < frames; ++i) {
      out[0][i] = 0.5f * in[0][i];
      out[1][i] = 0.5f * in[1][i];
    }
  }

 private:
  std::atomic<int>* alive_;
};

class RefusingHost : public THalvingHost {
 public:
  bool Prepare(double, unsigned) override { return false; }
};

std::shared_ptr<qv::TAudioStream> Tone(double freq, int frames, float amplitude = 0.5f, double fileRate = 0) {
  const std::vector<float> s = qvtest::Sine(freq, kRate, frames, 1, amplitude);
  return qv::TAudioStream::FromMemory(s, s, kRate, fileRate);
}

TEST(Track0Graph, InsertModesActOnTrack0Only) {
  Graph g;
  g.t0().Player(0).SetFile(Tone(1000, 441000));
  g.t0().SetSwitch(0, true);
  g.t0().SetGain(0, 1.0f);
  g.t0().Player(0).Play();
  const double direct = g.Level(0.2);
  EXPECT_NEAR(direct, 20 * std::log10(0.5), 0.1);

  ASSERT_TRUE(g.engine.SetInsert(qv::EInsertMode::Effect, std::make_shared<THalvingHost>()));
  g.Render(0.05);  // the switch's crossfade first
  EXPECT_NEAR(g.Level(0.2), direct - 6.02, 0.1);
  EXPECT_FALSE(g.engine.SetInsert(qv::EInsertMode::Effect, std::make_shared<RefusingHost>()));
  EXPECT_EQ(g.t0().InsertMode(), qv::EInsertMode::Effect);  // a host that refuses changes nothing
  EXPECT_NEAR(g.Level(0.2), direct - 6.02, 0.1);

  ASSERT_TRUE(g.engine.SetInsert(qv::EInsertMode::Unlinked, nullptr));
  EXPECT_LT(g.Level(0.2), -120);
  ASSERT_TRUE(g.engine.SetInsert(qv::EInsertMode::Direct, nullptr));
  g.Render(0.05);
  EXPECT_NEAR(g.Level(0.2), direct, 0.1);

  // A beat voice never passes the insert.
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteSound(dir / "beat.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                                 std::vector<float>(44100, 0.25f)));
  ASSERT_EQ(qv::SampleFileMessage(g.engine.Player(0).Load((dir / "beat.wav").string())), "");
  g.t0().SetSwitch(0, false);
  ASSERT_TRUE(g.engine.SetInsert(qv::EInsertMode::Effect, std::make_shared<THalvingHost>()));
  g.engine.Player(0).StartAt(g.engine.OfflineNowNs() - 100'000'000);
  const std::vector<float> beat = g.Render(0.1);
  EXPECT_FLOAT_EQ(beat[2000], 0.25f);
}

TEST(Track0Graph, SwitchesGainsAndFlush) {
  Graph g;
  g.t0().Player(1).SetFile(Tone(440, 441000));
  g.t0().Player(1).Play();
  EXPECT_LT(g.Level(0.1), -120) << "a player stays unheard until its switch is on";
  g.t0().SetSwitch(1, true);
  g.t0().SetGain(1, 0.5f);
  g.t0().SetGain(0, 0.0f);  // the other input's gain does not reach this player
  EXPECT_NEAR(g.Level(0.2), 20 * std::log10(0.25), 0.1);
  EXPECT_GT(g.t0().Meter().Level(0), 0.2f);

  // A strong EQ rings on; a flush clears its memory and the meter with the player off.
  std::array<int, qv::kEqBands> boost;
  boost.fill(30);
  boost[3] = 0;
  g.t0().Equaliser().SetCoefficients(qv::EqCoefficients(boost), kRate);
  g.Render(0.1);
  g.t0().Player(1).Stop();
  g.t0().Flush();
  const std::vector<float> after = g.Render(0.05);
  EXPECT_NEAR(after[0], 0.0f, 1e-6);
  EXPECT_EQ(g.t0().Meter().Level(0), 0.0f);
}

TEST(Track0Graph, PlayerPositionsAreExactAcrossPauseSeekAndEnd) {
  Graph g;
  qv::TFilePlayer& p = g.t0().Player(0);
  p.SetFile(Tone(1000, 10000));
  EXPECT_EQ(p.LengthFrames(), 10000);
  p.Play();
  std::vector<float> out(2 * 1000);
  g.engine.RenderOffline(out.data(), 1000);
  EXPECT_EQ(p.PositionFrames(), 1000);
  p.Pause();
  g.engine.RenderOffline(out.data(), 1000);
  EXPECT_EQ(p.PositionFrames(), 1000) << "Pause keeps the position";
  p.Play();
  g.engine.RenderOffline(out.data(), 500);
  EXPECT_EQ(p.PositionFrames(), 1500);
  p.Seek(9000);
  EXPECT_EQ(p.PositionFrames(), 9000);
  g.engine.RenderOffline(out.data(), 1000);
  EXPECT_EQ(p.PositionFrames(), 10000);
  EXPECT_FALSE(p.Playing());
  EXPECT_TRUE(p.TakeEnded());
  EXPECT_FALSE(p.TakeEnded()) << "the end is reported once";
  p.Play();  // from its start again
  g.engine.RenderOffline(out.data(), 100);
  EXPECT_EQ(p.PositionFrames(), 100);
  p.Stop();
  EXPECT_EQ(p.PositionFrames(), 0);

  // A file at another rate counts in its own frames.
  p.SetFile(Tone(1000, 20000, 0.5f, 22050));
  EXPECT_EQ(p.LengthFrames(), 10000);
  p.Play();
  g.engine.RenderOffline(out.data(), 1000);
  EXPECT_EQ(p.PositionFrames(), 500);
}

TEST(AudioHandoff, OldObjectGoesOnlyAfterTheAudioThreadLetGo) {
  qv::TEngineState engine{qv::EEngineState::Stopped};
  qv::TAudioHandoff handoff(&engine);
  std::atomic<int> alive{0};
  // No stream: released at once.
  handoff.Retire(std::make_shared<THalvingHost>(&alive));
  EXPECT_EQ(alive.load(), 0);

  // A stalled device: the wait is bounded and the object stays queued.
  ASSERT_TRUE(engine.Become(qv::EEngineState::Opening) && engine.Become(qv::EEngineState::Filling));
  const std::uint64_t stale = handoff.BeginBlock();  // a block begun before the swap
  handoff.Retire(std::make_shared<THalvingHost>(&alive));
  EXPECT_EQ(alive.load(), 1);
  handoff.EndBlock(stale);  // that block ends: it may have used the old object
  handoff.Collect();
  EXPECT_EQ(alive.load(), 1);
  handoff.EndBlock(handoff.BeginBlock());  // a block that began after the swap
  handoff.Collect();
  EXPECT_EQ(alive.load(), 0);

  // A running device acknowledges within the wait.
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop) {
      handoff.EndBlock(handoff.BeginBlock());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  handoff.Retire(std::make_shared<THalvingHost>(&alive));
  for (int i = 0; i < 10000 && alive.load() != 0; ++i) {  // a loaded machine may take longer
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handoff.Collect();
  }
  EXPECT_EQ(alive.load(), 0);
  stop = true;
  audio.join();
  EXPECT_TRUE(engine.Become(qv::EEngineState::Stopped));
}

}  // namespace

namespace {

// Float files with values that are no sound. Met in the first seconds, they are refused when the
// file opens, with the reason; met later, while it plays, they play as silence and are reported
// once. The beat-track decoder holds its sample whole and refuses them wherever they are. Loud or
// tiny numbers play, and what reaches the device stays within full scale.
TEST(Track0Graph, SamplesThatAreNoNumbersAreRefusedOrSilencedAndLoudOnesLimited) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  enum EOutcome { kRefused, kSilencedAndReported, kPlays };
  struct Case {
    const char* name;
    std::vector<float> samples;  // mono
    EOutcome outcome;
    float peak;  // heard through the graph at gain 1, when it plays
  };
  std::vector<float> longWithOneNan(10 * 44100, 0.25f);
  longWithOneNan[7 * 44100 + 3] = nan;
  const Case cases[] = {
      {"NaN", std::vector<float>(60000, nan), kRefused, 0},
      {"+Inf", std::vector<float>(60000, inf), kRefused, 0},
      {"-Inf", std::vector<float>(60000, -inf), kRefused, 0},
      {"one NaN seven seconds in", longWithOneNan, kSilencedAndReported, 0.25f},
      {"denormals only", std::vector<float>(60000, 1e-40f), kPlays, 0},
      {"values of 1.5", std::vector<float>(60000, 1.5f), kPlays, 1.0f},
  };
  for (const Case& c : cases) {
    qvtest::TempDir dir;
    const auto file = dir / "float.wav";
    ASSERT_TRUE(qvtest::WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, c.samples)) << c.name;
    std::shared_ptr<qv::TAudioStream> audio;
    const std::string error = qv::AudioFileReason(qv::TAudioStream::Open(file.string(), 44100, audio));
    qv::TSampleData beat;
    const std::string beatError = qv::SampleFileMessage(qv::LoadSampleFile(file.string(), beat));
    if (c.outcome != kPlays)
      EXPECT_NE(beatError.find("the file holds samples that are not numbers"), std::string::npos) << c.name;
    else
      EXPECT_EQ(beatError, "") << c.name;
    if (c.outcome == kRefused) {
      EXPECT_EQ(error, "the file holds samples that are not numbers") << c.name;
      continue;
    }
    ASSERT_EQ(error, "") << c.name;
    Graph g;
    g.t0().Player(0).SetFile(audio);
    g.t0().SetSwitch(0, true);
    g.t0().SetGain(0, 1.0f);
    g.t0().Player(0).Play();
    const std::vector<float> out = g.Render(c.samples.size() / 44100.0);
    float peak = 0;
    for (float x : out) {
      ASSERT_TRUE(std::isfinite(x)) << c.name;
      peak = std::max(peak, std::fabs(x));
    }
    EXPECT_NEAR(peak, c.peak, 1e-6) << c.name;
    if (c.outcome == kSilencedAndReported) {
      EXPECT_NEAR(out[7 * 44100 + 3], 0.0f, 1e-4) << c.name;
      EXPECT_EQ(PlayProblemReason(audio->TakeProblem()), "the file holds samples that are not numbers") << c.name;
    }
    EXPECT_EQ(PlayProblemReason(audio->TakeProblem()), "") << c.name << ": reported once";
  }
}

}  // namespace

namespace {

// On a device stream a Play starts at the frame that belongs to its moment, as the song's events
// do, not at the start of whatever block the server asks for next; one sent before the block's
// window (a stream held back) starts at the block's first frame.
TEST(Track0Graph, PlayStartsAtTheFrameOfItsMoment) {
  constexpr double kNsPerFrame = 1e9 / 44100;
  constexpr std::int64_t kWindow = 5'000'000'000;
  const std::vector<float> ones(4096, 1.0f);
  const struct {
    double frame;       // where in the block's window the Play was sent
    int firstSounding;  // in the first block
    int secondSounding;
  } cases[] = {{100.25, 100, 0}, {700.25, -1, 700 - 512}, {-3.75, 0, 0}, {0.25, 0, 0}};
  for (const auto& c : cases) {
    qv::TAudioHandoff handoff;
    qv::TFilePlayer player(handoff);
    player.SetFile(qv::TAudioStream::FromMemory(ones, ones, 44100));
    player.PlayAt(kWindow + static_cast<std::int64_t>(c.frame * kNsPerFrame));
    std::vector<float> l(512), r(512);
    const auto firstSounding = [&](std::int64_t window) {
      player.Render(l.data(), r.data(), 512, window, kNsPerFrame);
      for (int i = 0; i < 512; ++i)
        if (l[i] != 0.0f) return i;
      return -1;
    };
    EXPECT_EQ(firstSounding(kWindow), c.firstSounding) << c.frame;
    EXPECT_EQ(firstSounding(kWindow + static_cast<std::int64_t>(512 * kNsPerFrame)), c.secondSounding) << c.frame;
  }
}

}  // namespace

namespace {

// Track 0's Play sent as a block's callback runs starts one server block later, at its frame,
// with the beat samples and the synthesiser's notes of the same moment.
TEST(Track0Graph, PlaySentNowStartsOneServerBlockLater) {
  constexpr double kNsPerFrame = 1e9 / 44100;
  const std::vector<float> ones(44100, 1.0f);
  for (const unsigned block : {64u, 128u, 256u}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    qv::TAudioHandoff handoff;
    qv::TFilePlayer player(handoff);
    player.SetFile(qv::TAudioStream::FromMemory(ones, ones, 44100));
    qv::TStreamClock clock;
    clock.Reset(44100, 256);
    double now = 1e9;
    std::uint64_t frame = 0;
    std::vector<float> l(block), r(block), heard;
    for (int k = 0; k < 640; ++k, frame += block, now += block * kNsPerFrame) {
      clock.Update(frame, static_cast<std::int64_t>(now), block);
      if (k == 600) player.PlayAt(static_cast<std::int64_t>(now));
      player.Render(l.data(), r.data(), static_cast<int>(block), clock.SendTimeOfFrame(frame), clock.NsPerFrame());
      if (k >= 600) heard.insert(heard.end(), l.begin(), l.end());
    }
    const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, heard.end()) << "the file never started";
    EXPECT_EQ(static_cast<unsigned>(first - heard.begin()), block);
  }
}

}  // namespace
