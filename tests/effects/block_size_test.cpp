// The graph renders whatever block sizes a sound server asks for: the same sound, sample for
// sample, and the same meter readings as in blocks of its own size, with the synthesiser, a
// beat-track sample, track 0 through an effect of fixed blocks and a latency of its own, the
// effect taken out and put in again, and the compensation of its latency.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_messages.h"
#include "../audio/audio_fixtures.h"
#include "audio/io/audio_engine.h"
#include "effects/io/fx_proxy.h"
#include "fx_test_support.h"
#include "temp_dir.h"

namespace qv {
namespace {

constexpr unsigned kBlock = 256;
constexpr double kRate = 44100;
constexpr unsigned kFrames = 88200;
// Where the effect goes out and comes in again.
constexpr unsigned kEffectOut = 30000, kEffectIn = 60000;

struct TRendered {
  std::vector<float> out;  // interleaved stereo
  float meter[2] = {0, 0};
  std::string error;
};

// Block sizes, in turn; the last one before a frame where something changes is cut short so
// every render changes it at the same frame.
using TSizes = std::vector<unsigned>;

TRendered Render(const TSizes& sizes, const std::filesystem::path& click) {
  TRendered r;
  TEmbeddedSynth synth;
  if (!qv::SynthMessage(synth.LoadError()).empty()) {
    r.error = "the General MIDI SoundFont is missing: " + qv::SynthMessage(synth.LoadError());
    return r;
  }
  TAudioEngine engine(synth);
  engine.PrepareOffline(kBlock);
  synth.BeginStream();
  TFxError error;
  std::shared_ptr<TFxProxy> fx =
      TFxProxy::Start(test::TestPlugin("latency"), EFxKind::Vst2, error, QV_FXHOST);
  if (!fx) {
    r.error = FxErrorText(error);
    return r;
  }
  fx->SetParam(0, 0.7);
  fx->SetWaitForResults(true);
  if (const std::string e = qv::SampleFileMessage(engine.Player(0).Load(click.string())); !e.empty()) {
    r.error = e;
    return r;
  }

  // Every event is sent before the render, a quarter of a frame past its frame (events go to the
  // nearest frame), so no rounding of the render clock moves it.
  const std::int64_t start = engine.OfflineNowNs();
  const auto at = [start](double frame) {
    return start + static_cast<std::int64_t>((frame + 0.25) * 1e9 / kRate);
  };
  const auto send = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2, double frame) {
    const std::uint8_t bytes[] = {status, d1, d2};
    synth.Send(bytes, 3, at(frame));
  };
  send(0x90, 60, 110, 3000);
  send(0x90, 67, 90, 20013);
  send(0x80, 60, 0, 41000);
  send(0x90, 72, 100, 61111);
  send(0x80, 67, 0, 70000);
  engine.Player(0).StartAt(at(8000));
  engine.Player(0).StartAt(at(50321));

  const test::TStereo tone = test::Sine(kFrames, 523, kRate, 0.4f);
  TTrack0Chain& t0 = engine.Track0();
  t0.Player(0).SetFile(TAudioStream::FromMemory(tone.L, tone.R, kRate));
  t0.SetSwitch(0, true);
  t0.SetGain(0, 0.8f);
  std::array<double, kEqBands> eq;
  eq.fill(1.0);
  eq[5] = 1.8;
  t0.Equaliser().SetCoefficients(eq, kRate);
  if (!engine.SetInsert(EInsertMode::Effect, fx)) {
    r.error = "the effect was refused";
    return r;
  }
  engine.SetLatencyCompensation(fx->Latency());
  t0.Player(0).Play();

  r.out.assign(2 * kFrames, 0.0f);
  unsigned done = 0;
  std::size_t next = 0;
  const auto renderTo = [&](unsigned end) {
    while (done < end) {
      const unsigned n = std::min(sizes[next++ % sizes.size()], end - done);
      engine.RenderOffline(r.out.data() + 2 * done, n);
      done += n;
    }
  };
  renderTo(kEffectOut);
  engine.SetInsert(EInsertMode::Direct, nullptr);
  renderTo(kEffectIn);
  engine.SetInsert(EInsertMode::Effect, fx);
  renderTo(kFrames);
  r.meter[0] = t0.Meter().Level(0);
  r.meter[1] = t0.Meter().Level(1);
  synth.EndStream();
  return r;
}

TSizes RandomSizes() {
  std::mt19937 random(20261216);
  TSizes sizes;
  for (int i = 0; i < 400; ++i) sizes.push_back(1 + random() % 1100);
  return sizes;
}

TEST(BlockSizes, AnyBlocksGiveTheSoundOfTheGraphsOwnBlocks) {
  const qvtest::TempDir dir;
  std::vector<float> click(2 * 2205, 0.0f);
  for (std::size_t i = 0; i < click.size(); i += 2) click[i] = click[i + 1] = (i % 40 < 20) ? 0.3f : -0.3f;
  ASSERT_TRUE(qvtest::WriteSound(dir / "click.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, click));

  const TRendered fixed = Render({kBlock}, dir / "click.wav");
  ASSERT_EQ(fixed.error, "");
  // The render is not trivial: the song sounds on the right, the effect's delay holds track 0
  // back, and the meter reads the file's level through the equaliser.
  double peak = 0;
  for (float s : fixed.out) peak = std::max(peak, std::fabs(double(s)));
  ASSERT_GT(peak, 0.1);
  ASSERT_GT(fixed.meter[0], 0.1f);

  const struct {
    const char* name;
    TSizes sizes;
  } cases[] = {
      {"64", {64}}, {"441", {441}}, {"1024", {1024}}, {"508 and 260", {508, 260}}, {"random", RandomSizes()},
  };
  for (const auto& c : cases) {
    const TRendered r = Render(c.sizes, dir / "click.wav");
    ASSERT_EQ(r.error, "") << c.name;
    long differing = 0, first = -1;
    for (std::size_t i = 0; i < r.out.size(); ++i)
      if (r.out[i] != fixed.out[i]) {
        if (first < 0) first = static_cast<long>(i / 2);
        ++differing;
      }
    EXPECT_EQ(differing, 0) << c.name << ": first at frame " << first;
    EXPECT_EQ(r.meter[0], fixed.meter[0]) << c.name;
    EXPECT_EQ(r.meter[1], fixed.meter[1]) << c.name;
  }
}

}  // namespace
}  // namespace qv
