// Latency compensation in the audio graph, with a test plug-in that delays by the 1,000 frames it
// reports: track 0 through the effect and the song's paths (beat players, the synthesiser's
// buffer) come out together, and switching or losing the effect moves nothing in time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "effects/io/fx_proxy.h"
#include "../audio/audio_fixtures.h"
#include "fx_test_support.h"
#include "temp_dir.h"

namespace qv {
namespace {

constexpr unsigned kBlock = 256;
constexpr double kRate = 44100;

struct TGraph {
  TEmbeddedSynth synth{""};
  TAudioEngine engine{synth};
  TGraph() { engine.PrepareOffline(kBlock); }
  // Left and right of seconds of sound.
  test::TStereo Render(double seconds) {
    const auto frames = static_cast<unsigned>(seconds * kRate);
    std::vector<float> out(2 * frames);
    for (unsigned at = 0; at < frames; at += kBlock) engine.RenderOffline(out.data() + 2 * at, std::min(kBlock, frames - at));
    test::TStereo s(frames);
    for (unsigned i = 0; i < frames; ++i) s.L[i] = out[2 * i], s.R[i] = out[2 * i + 1];
    return s;
  }
};

std::shared_ptr<TFxProxy> LatencyEffect() {
  TFxError error;
  std::shared_ptr<TFxProxy> fx = TFxProxy::Start(test::TestPlugin("latency"), EFxKind::Vst2, error, QV_FXHOST);
  if (!fx) return nullptr;
  fx->SetParam(0, 1.0);  // unity gain: the effect only delays
  fx->SetWaitForResults(true);
  return fx;
}

// Track 0 holds an impulse on the left at frame 1000; a beat-track sample, an impulse on the
// right, starts with the song. Returns the frames at which each is heard.
std::pair<long, long> Impulses(TGraph& g, const std::shared_ptr<TFxProxy>& fx, bool compensate) {
  std::vector<float> impulse(88200, 0.0f);
  impulse[1000] = 1.0f;
  auto audio = TAudioStream::FromMemory(impulse, std::vector<float>(88200, 0.0f), kRate);
  TTrack0Chain& t0 = g.engine.Track0();
  t0.Player(0).SetFile(audio);
  t0.SetSwitch(0, true);
  t0.SetGain(0, 1.0f);
  if (fx) {
    EXPECT_TRUE(g.engine.SetInsert(EInsertMode::Effect, fx));
  }
  g.engine.SetLatencyCompensation(compensate && fx ? fx->Latency() : 0);
  g.Render(0.1);  // the new delay is taken; the render clock runs
  t0.Player(0).Play();
  g.engine.Player(0).StartAt(g.engine.OfflineNowNs());
  const test::TStereo out = g.Render(1.0);
  long left = -1, right = -1;
  for (size_t i = 0; i < out.size(); ++i) {
    if (left < 0 && std::fabs(out.L[i]) > 0.5f) left = static_cast<long>(i);
    if (right < 0 && std::fabs(out.R[i]) > 0.5f) right = static_cast<long>(i);
  }
  return {left, right};
}

TEST(LatencyCompensation, TrackZeroThroughAnEffectAndTheSongSoundTogether) {
  auto fx = LatencyEffect();
  ASSERT_TRUE(fx);
  const qvtest::TempDir dir;
  std::vector<float> click(2 * 4410, 0.0f);
  click[1] = 1.0f;  // right channel, frame 0
  ASSERT_TRUE(qvtest::WriteSound(dir / "click.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, click));

  TGraph plain;
  ASSERT_EQ(qv::SampleFileMessage(plain.engine.Player(0).Load((dir / "click.wav").string())), "");
  const auto [t0Plain, beatPlain] = Impulses(plain, nullptr, false);
  ASSERT_GE(t0Plain, 0);
  ASSERT_GE(beatPlain, 0);

  TGraph compensated;
  ASSERT_EQ(qv::SampleFileMessage(compensated.engine.Player(0).Load((dir / "click.wav").string())), "");
  const auto [t0Fx, beatFx] = Impulses(compensated, fx, true);
  EXPECT_EQ(fx->Latency(), TFxProxy::kPipelineBlocks * kBlock + 1000u);
  EXPECT_EQ(t0Fx - t0Plain, static_cast<long>(fx->Latency())) << "track 0 through the effect";
  EXPECT_EQ(beatFx - beatPlain, static_cast<long>(fx->Latency())) << "the song, delayed alike";
}

// A sine through the effect, then with the effect taken out (Direct) or lost (its helper
// killed) while it plays: every frame is the file's own frame the effect's delay earlier, so
// nothing jumps in time and the level holds (within about 1 dB of the 0.5 amplitude).
TEST(LatencyCompensation, RemovingOrLosingTheEffectMovesNothing) {
  for (const bool lose : {false, true}) {
    TFxError error;
    std::shared_ptr<TFxProxy> fx = TFxProxy::Start(test::TestPlugin("gain"), EFxKind::Vst2, error, QV_FXHOST);
    ASSERT_TRUE(fx) << FxErrorText(error);
    fx->SetParam(0, 1.0);
    fx->SetWaitForResults(!lose);  // a lost helper is found by the live path, without waiting
    TGraph g;
    const test::TStereo sine = test::Sine(3 * 44100, 437, kRate, 0.5f);
    auto audio = TAudioStream::FromMemory(sine.L, sine.R, kRate);
    TTrack0Chain& t0 = g.engine.Track0();
    t0.Player(0).SetFile(audio);
    t0.SetSwitch(0, true);
    t0.SetGain(0, 1.0f);
    ASSERT_TRUE(g.engine.SetInsert(EInsertMode::Effect, fx));
    g.engine.SetLatencyCompensation(fx->Latency());
    t0.Player(0).Play();
    std::vector<float> heard;
    const auto take = [&](double seconds) {
      const test::TStereo s = g.Render(seconds);
      heard.insert(heard.end(), s.L.begin(), s.L.end());
    };
    take(0.5);
    if (lose) {
      ::kill(fx->HelperPid(), SIGKILL);
      for (int i = 0; i < 500 && !fx->Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(fx->Failed());
    } else {
      ASSERT_TRUE(g.engine.SetInsert(EInsertMode::Direct, nullptr));
    }
    take(0.5);
    const long delay = static_cast<long>(fx->Latency());
    double worst = 0;
    long worstAt = -1;
    for (long i = delay; i < static_cast<long>(heard.size()); ++i) {
      const double miss = std::fabs(double(heard[i]) - double(sine.L[i - delay]));
      if (miss > worst) worst = miss, worstAt = i;
    }
    EXPECT_LT(worst, 0.06) << (lose ? "lost" : "removed") << ": off by " << worst << " at frame " << worstAt;
  }
}

// The switch between track 0's dry road and an effect while the song plays: the effect comes
// in (loaded while playing: no compensation yet), goes out (closed) or is lost (its helper
// killed), with the compensation in place or not. A sine throughout: no run of silent frames
// and no step beyond the sine's own steepest, however the effect's level and delay differ.
TEST(LatencyCompensation, TheEffectTakesOverAndLeavesWithoutAGap) {
  enum class ERoad { In, Out, Lost };
  const struct {
    const char* plugin;
    double gain;
    ERoad road;
    bool compensated;
  } cases[] = {
      {"gain", 0.5, ERoad::In, false},     {"latency", 1.0, ERoad::In, false},
      {"gain", 0.5, ERoad::Out, false},    {"gain", 0.5, ERoad::Out, true},
      {"latency", 1.0, ERoad::Out, false}, {"gain", 1.0, ERoad::Lost, false},
      {"gain", 1.0, ERoad::Lost, true},    {"latency", 1.0, ERoad::Lost, true},
  };
  const char* roads[] = {"comes in", "goes out", "is lost"};
  constexpr float kAmp = 0.5f;
  constexpr double kFreq = 437;
  const double steepest = kAmp * 2 * M_PI * kFreq / kRate;
  for (const auto& c : cases) {
    const std::string name = std::string(c.plugin) + " " + roads[static_cast<int>(c.road)] +
                             (c.compensated ? ", compensated" : ", not compensated");
    TFxError error;
    std::shared_ptr<TFxProxy> fx = TFxProxy::Start(test::TestPlugin(c.plugin), EFxKind::Vst2, error, QV_FXHOST);
    ASSERT_TRUE(fx) << FxErrorText(error);
    fx->SetParam(0, c.gain);
    fx->SetWaitForResults(true);
    TGraph g;
    const test::TStereo sine = test::Sine(4 * 44100, kFreq, kRate, kAmp);
    TTrack0Chain& t0 = g.engine.Track0();
    t0.Player(0).SetFile(TAudioStream::FromMemory(sine.L, sine.R, kRate));
    t0.SetSwitch(0, true);
    t0.SetGain(0, 1.0f);
    if (c.compensated) {
      ASSERT_TRUE(g.engine.SetInsert(EInsertMode::Effect, fx));
      g.engine.SetLatencyCompensation(fx->Latency());
      g.Render(0.1);
    }
    t0.Player(0).Play();
    std::vector<float> heard;
    const auto take = [&](double seconds) {
      const test::TStereo s = g.Render(seconds);
      heard.insert(heard.end(), s.L.begin(), s.L.end());
    };
    take(0.3);
    if (!c.compensated) {
      ASSERT_TRUE(g.engine.SetInsert(EInsertMode::Effect, fx));  // loaded while it plays
      take(0.3);
    }
    if (c.road == ERoad::Out) {
      ASSERT_TRUE(g.engine.SetInsert(EInsertMode::Direct, nullptr));
    } else if (c.road == ERoad::Lost) {
      ::kill(fx->HelperPid(), SIGKILL);
      for (int i = 0; i < 500 && !fx->Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(fx->Failed()) << name;
    }
    take(0.4);
    // From the first frame the file gives (the compensation delays it) to the end.
    size_t from = 0;
    while (from < heard.size() && std::fabs(heard[from]) < 1e-4f) ++from;
    ASSERT_LT(from, heard.size() / 4) << name;
    size_t silentRun = 0, longestSilence = 0, silenceAt = 0, stepAt = 0;
    double steepestHeard = 0;
    for (size_t i = from + 1; i < heard.size(); ++i) {
      silentRun = std::fabs(heard[i]) < 1e-4f ? silentRun + 1 : 0;
      if (silentRun > longestSilence) longestSilence = silentRun, silenceAt = i;
      const double step = std::fabs(double(heard[i]) - double(heard[i - 1]));
      if (step > steepestHeard) steepestHeard = step, stepAt = i;
    }
    EXPECT_LT(longestSilence, 4u) << name << ": a silent run of " << longestSilence << " frames, ending at frame " << silenceAt
                                  << " of " << heard.size() << " (the first sound at " << from << ")";
    EXPECT_LT(steepestHeard, 1.1 * steepest + 0.003)
        << name << ": a step of " << steepestHeard << " at frame " << stepAt << " (the sine's steepest is "
        << steepest << ")";
  }
}

}  // namespace
}  // namespace qv
