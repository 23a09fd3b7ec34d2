#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "../audio/audio_fixtures.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_log.h"
#include "missing_resource.h"
#include "../audio/null_sink.h"
#include "sound_measure.h"
#include "temp_dir.h"
#include "track0_file.h"

namespace {

// Records a monitor source with parec for a span of its own frames, so that a busy machine's
// slow start of parec shortens nothing; empty when that is not possible. Started() waits for the
// first frames: what is to be heard goes after it.
class MonitorRecorder {
 public:
  static constexpr int kRate = 44100;
  MonitorRecorder(const std::string& monitor, double seconds) : target_(Samples(seconds)) {
    // The wall bound only ends a capture that never delivers.
    const std::string cmd = "timeout " + std::to_string(seconds + 60) +
                            " parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 -d " + monitor +
                            " 2>/dev/null";
    pipe_ = ::popen(cmd.c_str(), "r");
    if (pipe_)
      reader_ = std::thread([this] {
        short buf[4096];
        std::size_t n;
        while (recorded_.load() < target_.load() && (n = std::fread(buf, sizeof(short), 4096, pipe_)) > 0) {
          samples_.insert(samples_.end(), buf, buf + n);
          recorded_.store(samples_.size());
        }
        done_.store(true);
      });
  }
  bool Started(double withinSeconds = 30) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(withinSeconds);
    while (recorded_.load() == 0 && !done_.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return recorded_.load() > 0;
  }
  // The capture ends this long after what it holds now.
  void StopAfter(double seconds) { target_.store(recorded_.load() + Samples(seconds)); }
  std::vector<short> Finish() {
    if (reader_.joinable()) reader_.join();
    if (pipe_) ::pclose(pipe_);  // parec ends at its next write into the closed pipe
    pipe_ = nullptr;
    return samples_;
  }
  ~MonitorRecorder() { Finish(); }

 private:
  static std::size_t Samples(double seconds) { return 2 * static_cast<std::size_t>(seconds * kRate); }
  FILE* pipe_ = nullptr;
  std::atomic<std::size_t> target_, recorded_{0};
  std::atomic<bool> done_{false};
  std::thread reader_;
  std::vector<short> samples_;
};

double Peak(const std::vector<short>& samples) {
  double peak = 0;
  for (short s : samples) peak = std::max(peak, std::fabs(s / 32768.0));
  return peak;
}

std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool PulseServerRuns() { return std::system("pactl info >/dev/null 2>&1") == 0; }

TEST(AudioDevices, OutputsAndInputsAreListedByName) {
  if (qv::AudioOutputNames().empty()) QV_SKIP_MISSING("no audio output device on this machine");
  for (const std::string& name : qv::AudioOutputNames()) EXPECT_FALSE(name.empty());
  if (!PulseServerRuns())
    QV_SKIP_MISSING("no PulseAudio server to add a sink to (source scripts/sound-server.sh)");
  const qvtest::NullSink sink;
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  qv::ReprobeAudioDevices();
  const auto outputs = qv::AudioOutputNames();
  EXPECT_NE(std::find(outputs.begin(), outputs.end(), sink.Description()), outputs.end());
  const auto inputs = qv::AudioInputNames();
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), "Monitor of " + sink.Description()), inputs.end());
}

// The server tells when a device comes or goes: the lists follow without a restart.
TEST(AudioDevices, ASinkAddedAndRemovedComesAndGoesInTheLists) {
  if (!PulseServerRuns() || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  const auto listed = [](const std::string& name) {
    const auto outputs = qv::AudioOutputNames();
    return std::find(outputs.begin(), outputs.end(), name) != outputs.end();
  };
  const auto becomes = [&](const std::string& name, bool wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listed(name) != wanted && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return listed(name) == wanted;
  };
  std::string name;
  {
    const qvtest::NullSink second;
    ASSERT_TRUE(second.Loaded()) << "the null sink module could not be loaded";
    name = second.Description();
    EXPECT_TRUE(becomes(name, true)) << "the added sink is not listed";
  }
  EXPECT_TRUE(becomes(name, false)) << "the removed sink is still listed";
}

TEST(AudioEngine, UnknownDeviceIsAClearError) {
  qv::TEmbeddedSynth synth;
  qv::TAudioEngine engine(synth);
  if (qv::AudioOutputNames().empty()) {
    EXPECT_EQ(qv::EngineErrorText(engine.Start()), "No audio output device");
    return;
  }
  EXPECT_EQ(qv::EngineErrorText(engine.Start("No such device")), "Audio output device could not be found: No such device");
  EXPECT_FALSE(engine.Running());
}

// A note sent to MIDI output device 0 comes out of the audio device, and a stopped engine leaves
// nothing running.
TEST(AudioEngine, NoteOnDeviceZeroIsHeardOnTheAudioDevice) {
  if (!PulseServerRuns() || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_SKIP_MISSING("parec is not installed");
  const qvtest::NullSink sink;
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
  qv::TAudioEngine engine(synth);
  const std::size_t threadsBefore = ThreadCount();
  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description())), "");
  EXPECT_EQ(engine.DeviceName(), sink.Description());
  qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
  auto out = outputs.MidiOut(0);
  // A fresh sink may hold the stream back a while (longer on a busy machine): the note goes
  // out once the stream plays, as Play waits for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!engine.Flowing() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(engine.Flowing()) << "the stream never played";

  MonitorRecorder silence(sink.Monitor(), 0.6);
  const double quiet = Peak(silence.Finish());

  MonitorRecorder recorder(sink.Monitor(), 1.5);
  recorder.Started();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  out->SendProgramChange(1, 0);
  out->SendNoteOn(1, 60, 120);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  out->SendNoteOff(1, 60, 0);
  const std::vector<short> sound = recorder.Finish();
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the stream left a thread running";
  ASSERT_FALSE(sound.empty()) << "nothing could be recorded from the monitor";
  EXPECT_LT(quiet, 0.001);
  EXPECT_GT(Peak(sound), 0.01);
  EXPECT_GT(engine.Callbacks(), 10u);
}

// Play at once is in step: a server may hold a new stream back after its first callback (an idle
// null sink, up to two seconds), so what starts once the stream plays is heard together, right
// after the open as a while later. Track 0 holds a click on the left, the song's first step a
// beat-track click on the right; their distance on the monitor is the same within one buffer.
namespace alignment {

long Onset(const std::vector<short>& s, std::size_t from, int channel) {
  for (std::size_t i = from; 2 * i + 1 < s.size(); ++i)
    if (std::abs(s[2 * i + channel]) > 8000) return static_cast<long>(i);
  return -1;
}

TEST(AudioEngine, PlayRightAfterTheStreamOpensIsInStepLikeOneLater) {
  if (!PulseServerRuns() || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_SKIP_MISSING("parec is not installed");
  const qvtest::NullSink sink;  // fresh and idle
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  qvtest::TempDir dir;
  std::vector<float> left(2 * 22050, 0.0f), right(2 * 4410, 0.0f);
  for (int i = 0; i < 200; ++i) left[2 * i] = 0.8f, right[2 * i + 1] = 0.8f;
  ASSERT_TRUE(qvtest::WriteSound(dir / "track0.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, left));
  ASSERT_TRUE(qvtest::WriteSound(dir / "beat.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, right));
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  ASSERT_EQ(qv::SampleFileMessage(engine.Player(0).Load((dir / "beat.wav").string())), "");
  ASSERT_EQ(qvtest::FileOnTrack0(engine, dir / "track0.wav", 44100), "");
  qv::TTrack0Chain& t0 = engine.Track0();

  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description())), "");
  // Records until two seconds after the second Play.
  MonitorRecorder recorder(sink.Monitor(), 60);
  const auto play = [&] {  // as Play does: the song's first step and track 0 at once
    t0.Player(0).Stop();
    t0.Player(0).Play();
    engine.Player(0).StartAt(qv::MonotonicNanos());
  };
  // Bounds for a busy machine: the server holds the stream back for up to two seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!engine.Flowing() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(engine.Flowing()) << "the stream never played";
  ASSERT_TRUE(recorder.Started()) << "nothing could be recorded from the monitor";  // at once unless busy
  play();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  play();
  recorder.StopAfter(2);
  const std::vector<short> heard = recorder.Finish();
  engine.Stop();

  const long firstL = Onset(heard, 0, 0), firstR = Onset(heard, 0, 1);
  ASSERT_GE(firstL, 0) << "track 0 was not heard";
  ASSERT_GE(firstR, 0) << "the song was not heard";
  const std::size_t later = static_cast<std::size_t>(std::max(firstL, firstR) + 44100);
  const long laterL = Onset(heard, later, 0), laterR = Onset(heard, later, 1);
  ASSERT_GE(laterL, 0);
  ASSERT_GE(laterR, 0);
  std::printf("song minus track 0: %ld frames at once, %ld frames later\n", firstR - firstL, laterR - laterL);
  EXPECT_LE(std::abs((firstR - firstL) - (laterR - laterL)), static_cast<long>(engine.BufferFrames()));
}

}  // namespace alignment

// Track 0 through the device: a 1 kHz file heard at its level and pitch, 6 dB lower through a
// halving insert, louder with its equaliser band raised; swaps while the stream runs.
namespace track0dev {

class THalving : public qv::IEffectHost {
 public:
  bool Prepare(double, unsigned) override { return true; }
  void Process(const float* const in[2], float* const out[2], unsigned frames) override {
    for (unsigned i = 0; i < frames; ++i) {
      out[0][i] = 0.5f * in[0][i];
      out[1][i] = 0.5f * in[1][i];
    }
  }
};

// Plays the file on track 0 and listens to it on the sink's monitor, from half a second in (the
// start may still hold what played before). Gaps of the capture are printed, not measured.
qvtest::TToneMeasure Listen(qv::TAudioEngine& engine, const std::string& monitor, const char* what) {
  qv::TTrack0Chain& t0 = engine.Track0();
  MonitorRecorder recorder(monitor, 2.5);
  recorder.Started();
  t0.Player(0).Stop();
  t0.Player(0).Play();
  std::vector<short> s = recorder.Finish();
  s.erase(s.begin(), s.begin() + std::min<std::size_t>(s.size(), 2 * 22050));
  const qvtest::TToneMeasure heard = qvtest::MeasureTone(s, 2, 44100);
  std::printf("%s: %.2f dB, %.1f Hz, %d sounding blocks, %d gaps\n", what, heard.levelDb, heard.frequency,
              heard.soundingBlocks, heard.gaps);
  return heard;
}

TEST(Track0Device, FileIsHeardWithItsInsertAndEqualiser) {
  if (!PulseServerRuns() || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_SKIP_MISSING("parec is not installed");
  const qvtest::NullSink sink;
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description(), 1024)), "");
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 qvtest::Sine(1000, 44100, 4 * 44100, 2, 0.25f)));
  ASSERT_EQ(qvtest::FileOnTrack0(engine, dir / "tone.wav", engine.SampleRate()), "");
  qv::TTrack0Chain& t0 = engine.Track0();

  // The first capture of a fresh sink's monitor can stall the streams for a moment: listen once
  // to settle them, then measure.
  Listen(engine, sink.Monitor(), "settling");
  const qvtest::TToneMeasure direct = Listen(engine, sink.Monitor(), "direct");
  ASSERT_GT(direct.soundingBlocks, 20) << "the tone was not heard";
  EXPECT_NEAR(direct.levelDb, 20 * std::log10(0.25 / std::sqrt(2.0)), 1.0);
  EXPECT_NEAR(direct.frequency, 1000, 2);

  ASSERT_TRUE(engine.SetInsert(qv::EInsertMode::Effect, std::make_shared<THalving>()));
  const qvtest::TToneMeasure halved = Listen(engine, sink.Monitor(), "halved");
  EXPECT_NEAR(halved.levelDb, direct.levelDb - 6.02, 1.0);
  ASSERT_TRUE(engine.SetInsert(qv::EInsertMode::Direct, nullptr));  // released after the audio thread let go

  std::array<double, qv::kEqBands> eq;
  eq.fill(1.0);
  eq[5] = 2.0;  // the 1 kHz band, +6 dB
  t0.Equaliser().SetCoefficients(eq, engine.SampleRate());
  const qvtest::TToneMeasure raised = Listen(engine, sink.Monitor(), "equalised");
  EXPECT_NEAR(raised.levelDb, direct.levelDb + 6.02, 1.0);

  const std::string again = qv::EngineErrorText(engine.Restart(engine.DeviceName()));
  EXPECT_EQ(again, "");
  EXPECT_TRUE(t0.Player(0).HoldsFile()) << "a restart keeps the player's file";
  engine.Stop();
}

}  // namespace track0dev

}  // namespace
