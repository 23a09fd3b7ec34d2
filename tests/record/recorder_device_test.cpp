// The recorder on a real capture device: the PulseAudio null sink's monitor hears the program.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

#include "audio/audio_messages.h"
#include "../audio/audio_fixtures.h"
#include "../audio/null_sink.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "midi/io/midi_devices.h"
#include "missing_resource.h"
#include "record/io/recorder.h"
#include "temp_dir.h"

namespace {

constexpr const char* kMonitor = "Monitor of QuintavelNull";

// The power of one frequency in a stretch of the left channel (Goertzel).
double PowerAt(const std::vector<float>& stereo, std::size_t from, std::size_t frames, double freq,
               double rate) {
  const double k = 2 * std::cos(2 * std::numbers::pi * freq / rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + frames && 2 * i < stereo.size(); ++i) {
    const double s = stereo[2 * i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(RecorderDevice, RecordsTheNoteTheProgramPlays) {
  const auto inputs = qv::AudioInputNames();
  if (std::find(inputs.begin(), inputs.end(), kMonitor) == inputs.end())
    QV_SKIP_MISSING("no PulseAudio null sink (source scripts/sound-server.sh)");
  qvtest::TempDir dir;
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
  qv::TAudioEngine engine(synth);
  ASSERT_EQ(qv::EngineErrorText(engine.Start("QuintavelNull")), "");
  qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
  auto out = outputs.MidiOut(0);

  qv::TRecorder recorder;
  recorder.SetLevel(1.0);
  qv::TRecordSettings s;
  s.File = (dir / "take.wav").string();
  s.SampleRate = 48000;  // not the 44,100 Hz the program plays at
  s.Bits = 16;
  s.BufferFrames = 1024;
  s.Device = kMonitor;
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  // The recording's own frames are the clock: a sound server may take a while to start a
  // capture stream beside a playing one.
  const auto advance = [&](std::uint64_t frames) {
    const std::uint64_t until = recorder.FramesWritten() + frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorder.FramesWritten() < until && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return recorder.FramesWritten() >= until;
  };
  ASSERT_TRUE(advance(24000));
  out->SendProgramChange(1, 0);
  out->SendNoteOn(1, 69, 120);  // A4, 440 Hz
  ASSERT_TRUE(advance(33600));
  out->SendNoteOff(1, 69, 0);
  {
    // The server's devices change meanwhile (a device plugged in and out): the take goes on.
    const qvtest::NullSink other;
    ASSERT_TRUE(advance(7200));
  }
  ASSERT_TRUE(advance(7200));
  const qv::TRecordEnd end = recorder.Finish();
  engine.Stop();
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_EQ(end.LostFrames, 0u);
  // Every frame the input delivered is in the file (the capture runs at the file's rate).
  std::printf("frames delivered %llu, written %llu\n",
              static_cast<unsigned long long>(recorder.FramesDelivered()),
              static_cast<unsigned long long>(recorder.FramesWritten()));
  EXPECT_EQ(recorder.FramesWritten(), recorder.FramesDelivered());
  EXPECT_EQ(end.Rate, 48000u);

  SF_INFO info{};
  std::vector<float> sound;
  ASSERT_TRUE(qvtest::ReadSound(s.File, info, sound));
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_GT(info.frames, 48000);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), recorder.FramesWritten());

  // The loudest stretch of a tenth of a second holds the note: 440 Hz stands out of its
  // neighbours, and the start before the note is quiet.
  const std::size_t win = 4800;
  std::size_t best = 0;
  double bestEnergy = 0;
  for (std::size_t at = 0; at + win <= static_cast<std::size_t>(info.frames); at += win / 2) {
    double e = 0;
    for (std::size_t i = at; i < at + win; ++i) e += sound[2 * i] * sound[2 * i];
    if (e > bestEnergy) bestEnergy = e, best = at;
  }
  EXPECT_GT(std::sqrt(bestEnergy / win), 0.005);
  EXPECT_GT(best, 9600u) << "the note comes after the quiet start";
  const double note = PowerAt(sound, best, win, 440, 48000);
  EXPECT_GT(note, 5 * PowerAt(sound, best, win, 370, 48000));
  EXPECT_GT(note, 5 * PowerAt(sound, best, win, 520, 48000));
  double quiet = 0;
  for (std::size_t i = 0; i < 4800; ++i) quiet = std::max(quiet, std::fabs(double(sound[2 * i])));
  EXPECT_LT(quiet, 0.001);
}

}  // namespace
