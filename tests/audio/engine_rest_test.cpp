// The output stream rests while nothing sounds, and whatever may start a sound wakes it: a
// note to the synthesiser (heard), a beat player's command, track 0's play, and Play's question
// whether the stream flows; a file let go of at rest is not held for a block. Rendered in the
// server's callback and rendered ahead alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "soundserver/io/audio_devices.h"
#include "audio_fixtures.h"
#include "midi/io/midi_log.h"
#include "missing_resource.h"
#include "null_sink.h"
#include "record/io/recorder.h"
#include "temp_dir.h"
#include "within.h"

namespace {

using namespace std::chrono_literals;

using qvtest::Within;

// The loudest sample a sink's monitor carries from now on.
class TMonitorPeak {
 public:
  explicit TMonitorPeak(const std::string& sinkDescription) : capture_(qv::MakeDeviceCapture()) {
    ok_ = !capture_->Open("Monitor of " + sinkDescription, 44100, 256, [this](const float* f, unsigned n) {
      std::lock_guard lock(mutex_);
      for (unsigned i = 0; i < 2 * n; ++i) peak_ = std::max(peak_, std::fabs(f[i]));
    }) && !capture_->Start();
  }
  ~TMonitorPeak() { capture_->Stop(); }
  bool Ok() const { return ok_; }
  float Peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  std::unique_ptr<qv::ICaptureSource> capture_;
  std::mutex mutex_;
  float peak_ = 0;
  bool ok_ = false;
};

class AudioEngineRest : public ::testing::TestWithParam<bool> {};

TEST_P(AudioEngineRest, TheStreamRestsInSilenceAndWakesForWhatMaySound) {
  const qvtest::NullSink sink;
  if (!sink.Loaded() || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with a null sink (source scripts/sound-server.sh)");
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
  qv::TAudioEngine engine(synth);
  engine.SetRestAfter(0.3);
  engine.SetRenderAhead(GetParam());
  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description())), "");

  const qvtest::TempDir dir;
  const std::filesystem::path wav = dir / "tone.wav";
  ASSERT_TRUE(qvtest::WriteSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 qvtest::Sine(440, 44100, 44100, 2)));
  std::shared_ptr<qv::TAudioStream> tone;
  ASSERT_EQ(qv::AudioFileReason(qv::TAudioStream::Open(wav.string(), engine.SampleRate(), tone)), "");
  engine.Track0().Player(0).SetFile(tone);

  struct TCase {
    const char* what;
    std::function<void()> wake;
  };
  const std::vector<TCase> cases = {
      {"Play's question whether the stream flows", [&] { (void)engine.Flowing(); }},
      {"a beat player's start", [&] { engine.Player(3).Start(); }},
      {"track 0's play", [&] { engine.Track0().Player(0).Play(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The synthesiser's tails count as sound: it rests a few seconds after the last of them.
    ASSERT_TRUE(Within(20s, [&] { return engine.Resting(); })) << "the stream never rested";
    const std::uint64_t rested = engine.Callbacks();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(engine.Callbacks(), rested + 1) << "callbacks went on at rest";
    EXPECT_FALSE(engine.Flowing());  // and the question wakes it
    c.wake();
    EXPECT_TRUE(Within(2s, [&] { return engine.Callbacks() > rested + 20; })) << "it did not wake";
    EXPECT_TRUE(Within(2s, [&] { return engine.Flowing(); })) << "it did not play again";
    engine.Track0().Player(0).Stop();
  }

  // A file let go of at rest is released at once: no block can be using it.
  ASSERT_TRUE(Within(20s, [&] { return engine.Resting(); }));
  const std::weak_ptr<qv::TAudioStream> was = tone;
  tone.reset();
  engine.Track0().Player(0).SetFile(nullptr);
  EXPECT_TRUE(was.expired()) << "the file was kept for a block that never came";

  // A note at rest is heard.
  ASSERT_TRUE(Within(20s, [&] { return engine.Resting(); }));
  TMonitorPeak monitor(sink.Description());
  ASSERT_TRUE(monitor.Ok());
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(monitor.Peak(), 0.001f) << "the resting stream was not silent";
  const std::uint8_t on[] = {0x90, 60, 120}, off[] = {0x80, 60, 0};
  const std::int64_t sent = qv::MonotonicNanos();
  synth.Send(on, 3, sent);
  EXPECT_TRUE(Within(2s, [&] { return monitor.Peak() > 0.01f; })) << "the note was not heard";
  std::printf("a note at rest reached the monitor's reader after %.0f ms\n",
              (qv::MonotonicNanos() - sent) / 1e6);
  synth.Send(off, 3, qv::MonotonicNanos());
  EXPECT_GE(engine.Rests(), cases.size() + 1);
  engine.Stop();
  EXPECT_FALSE(engine.Running());
}

INSTANTIATE_TEST_SUITE_P(RenderedInTheCallbackAndAhead, AudioEngineRest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "RenderedAhead" : "RenderedInTheCallback";
                         });

}  // namespace
