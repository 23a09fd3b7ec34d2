// A take that loses its device or its sound server: the program plays a tone to a sink and
// records that sink's monitor (or a source made from it) on a PulseAudio server of the test's
// own, then the source goes, the sink goes while a second one is there, or the server is killed
// or stopped. Each time the file holds every frame the input delivered; a stream the server
// moves goes on without a gap, and an input that ends ends the take with a message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "../audio/audio_fixtures.h"
#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "child_test.h"
#include "midi/io/midi_log.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "sound_measure.h"
#include "temp_dir.h"
#include "track0_file.h"

namespace {

constexpr unsigned kRate = 44100;
constexpr double kTone = 440;
constexpr float kAmplitude = 0.25f;

std::vector<float> ReadTake(const std::string& file, SF_INFO& info) {
  info = {};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (!sf) return {};
  std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_float(sf, frames.data(), info.frames);
  sf_close(sf);
  return frames;
}

// The longest run of silent 10 ms blocks of a channel in [from, to), in blocks.
int LongestSilence(const std::vector<float>& stereo, std::size_t from, std::size_t to, int channel = 0) {
  const std::size_t block = kRate / 100;
  int longest = 0, run = 0;
  for (std::size_t b = from; b + block <= to; b += block) {
    double e = 0;
    for (std::size_t i = b; i < b + block; ++i) e += stereo[2 * i + channel] * stereo[2 * i + channel];
    run = e / block < 1e-6 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The tone in [from, to) of the left channel, measured across the gaps a loaded machine leaves.
qvtest::TToneMeasure ToneOf(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  std::vector<short> left;
  for (std::size_t i = from; i < to; ++i) left.push_back(static_cast<short>(std::lround(stereo[2 * i] * 32767)));
  return qvtest::MeasureTone(left, 1, kRate);
}

// The running server of this process (its pid file, in the runtime folder the test's own server set).
pid_t ServerPid() {
  const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
  std::FILE* f = runtime ? std::fopen((std::string(runtime) + "/pid").c_str(), "r") : nullptr;
  long pid = 0;
  if (f) {
    if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
    std::fclose(f);
  }
  return static_cast<pid_t>(pid);
}

// Runs in a process of its own (TakeLoss.FaultsDuringATake starts it), whose clients all go to
// its own server.
TEST(TakeLoss, DISABLED_OneFaultOnItsOwnServer) {
  const char* env = std::getenv("QV_TAKE_FAULT");
  ASSERT_NE(env, nullptr);
  const std::string fault = env;
  qvtest::OwnPulseServer server(qvtest::OwnPulseServer::Layout::kBare);
  ASSERT_TRUE(server.Start()) << "the test's own PulseAudio did not start";
  const std::string sinkA =
      server.Pactl("load-module module-null-sink sink_name=qv_a sink_properties=device.description=TakeA");
  ASSERT_NE(server.Pactl("load-module module-null-sink sink_name=qv_b sink_properties=device.description=TakeB"),
            "");
  const std::string mic = server.Pactl(
      "load-module module-remap-source source_name=qv_mic master=qv_a.monitor "
      "source_properties=device.description=TakeMic");
  ASSERT_NE(sinkA, "");
  ASSERT_NE(mic, "");
  server.Pactl("set-default-sink qv_a");
  // Where the server moves a stream whose device goes: to the default.
  server.Pactl(fault == "sink" ? "set-default-source qv_b.monitor" : "set-default-source qv_a.monitor");

  // Track 0 plays a steady tone on the left; a beat-track sample sounds on the right at every
  // step (as the song's events do, placed by the stream's clock), one step running into the next.
  qvtest::TempDir dir;
  std::vector<float> left = qvtest::Sine(kTone, kRate, 30 * kRate, 2, kAmplitude);
  std::vector<float> right = qvtest::Sine(660, kRate, kRate / 8, 2, kAmplitude);
  for (std::size_t i = 0; i < left.size(); i += 2) left[i + 1] = 0;
  for (std::size_t i = 0; i < right.size(); i += 2) right[i] = 0;
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, left));
  ASSERT_TRUE(qvtest::WriteSound(dir / "beat.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, right));
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  ASSERT_EQ(qv::SampleFileMessage(engine.Player(0).Load((dir / "beat.wav").string())), "");
  ASSERT_EQ(qvtest::FileOnTrack0(engine, dir / "tone.wav", kRate), "");
  qv::TTrack0Chain& t0 = engine.Track0();
  ASSERT_EQ(qv::EngineErrorText(engine.Start("TakeA")), "");
  std::jthread steps([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      engine.Player(0).StartAt(qv::MonotonicNanos());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (int i = 0; i < 1000 && !engine.Flowing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(engine.Flowing()) << "the stream never played";
  t0.Player(0).Play();

  qv::TRecorder recorder;
  recorder.SetLevel(1.0);
  qv::TRecordSettings s;
  s.File = (dir / "take.wav").string();
  s.SampleRate = kRate;
  s.Device = fault == "source" ? "TakeMic" : "Monitor of TakeA";
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  // The take's own frames are the clock: a loaded machine may be slow to start a stream.
  const auto advance = [&](std::uint64_t frames) {
    const std::uint64_t until = recorder.FramesWritten() + frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorder.FramesWritten() < until && !recorder.InputEnded() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return recorder.FramesWritten() >= until;
  };
  ASSERT_TRUE(advance(kRate));
  const std::uint64_t faultAt = recorder.FramesWritten();
  if (fault == "source") {
    ASSERT_NE(server.Pactl("unload-module " + mic), "");
  } else if (fault == "sink") {
    ASSERT_NE(server.Pactl("unload-module " + sinkA), "");
  } else if (fault == "stopped") {
    ASSERT_GT(ServerPid(), 0);
    ::kill(ServerPid(), SIGSTOP);
  } else {
    server.Kill(SIGKILL);
  }

  const bool moved = fault == "source" || fault == "sink";
  if (fault == "stopped") {
    // A server that answers nothing: the take still finishes, with what came before.
    steps.request_stop();
    steps.join();
    const qv::TRecordEnd end = recorder.Finish();
    ::kill(ServerPid(), SIGCONT);
    engine.Stop();
    SF_INFO info{};
    ReadTake(s.File, info);
    std::printf("%s: delivered %llu, written %llu, in the file %lld frames; \"%s\"\n", fault.c_str(),
                static_cast<unsigned long long>(recorder.FramesDelivered()),
                static_cast<unsigned long long>(recorder.FramesWritten()),
                static_cast<long long>(info.frames), qv::RecordEndMessage(end).c_str());
    EXPECT_EQ(qv::RecordEndMessage(end), "");
    EXPECT_EQ(recorder.FramesWritten(), recorder.FramesDelivered());
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), recorder.FramesWritten());
    EXPECT_GE(static_cast<std::uint64_t>(info.frames), faultAt);
    return;
  }
  if (moved) {
    EXPECT_TRUE(advance(2 * kRate)) << "the take did not go on";
    EXPECT_FALSE(recorder.InputEnded());
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!recorder.InputEnded() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(recorder.InputEnded()) << "the end of the input was not noticed";
  }
  steps.request_stop();
  steps.join();
  const qv::TRecordEnd end = recorder.Finish();
  const bool outputFailed = engine.StreamFailed();
  engine.Stop();

  SF_INFO info{};
  const std::vector<float> take = ReadTake(s.File, info);
  ASSERT_EQ(info.channels, 2);
  std::printf("%s: delivered %llu, written %llu, in the file %lld frames; output failed %d; \"%s\"\n",
              fault.c_str(), static_cast<unsigned long long>(recorder.FramesDelivered()),
              static_cast<unsigned long long>(recorder.FramesWritten()), static_cast<long long>(info.frames),
              outputFailed, qv::RecordEndMessage(end).c_str());
  EXPECT_EQ(recorder.FramesWritten(), recorder.FramesDelivered());
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), recorder.FramesWritten());
  EXPECT_GE(static_cast<std::uint64_t>(info.frames), faultAt);
  if (!moved) {
    EXPECT_EQ(qv::RecordEndMessage(end),
              qv::InputEndedMessage(s.File, s.Device, recorder.FramesWritten(), kRate));
    return;
  }
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_FALSE(outputFailed) << "the sound did not go on";
  // From half a second before the move to the end the take carries the tone: the move leaves no
  // silent stretch a listener would hear as a drop-out (the fault was 1.1 s and more).
  const std::size_t from = faultAt > kRate / 2 ? faultAt - kRate / 2 : 0;
  const std::size_t to = static_cast<std::size_t>(info.frames);
  const int silence = LongestSilence(take, from, to), stepSilence = LongestSilence(take, from, to, 1);
  const qvtest::TToneMeasure after = ToneOf(take, faultAt, to);
  std::printf("%s: longest silence %d0 ms of track 0, %d0 ms of the steps; after the move %.2f dB, %.1f Hz\n",
              fault.c_str(), silence, stepSilence, after.levelDb, after.frequency);
  EXPECT_LT(silence, 30) << "track 0 went silent in the take after the move";
  EXPECT_LT(stepSilence, 30) << "the song's steps went silent in the take after the move";
  EXPECT_NEAR(after.levelDb, 20 * std::log10(kAmplitude / std::sqrt(2.0)), 1.0);
  EXPECT_NEAR(after.frequency, kTone, 2.0);
}

TEST(TakeLoss, FaultsDuringATake) {
  if (!qvtest::OwnPulseServer::Installed()) QV_SKIP_MISSING("PulseAudio is not installed");
  const struct {
    const char* fault;
    const char* what;
  } cases[] = {
      {"source", "the record source removed: the server moves the take to the default source"},
      {"sink", "the play sink removed with a second one there: both streams move to it"},
      {"server", "the sound server killed: the take ends with its message"},
      {"stopped", "the sound server stopped: Stop does not wait for it, and the take keeps what came"},
  };
  for (const auto& c : cases) {
    std::string output;
    const int status = qvtest::RunChildTest("TakeLoss.DISABLED_OneFaultOnItsOwnServer",
                                            {std::string("QV_TAKE_FAULT=") + c.fault}, output);
    EXPECT_EQ(status, 0) << c.what << "\n" << output;
    for (std::size_t at = 0; (at = output.find(std::string(c.fault) + ": ", at)) != std::string::npos;) {
      const std::size_t eol = output.find('\n', at);
      std::printf("%s\n", output.substr(at, eol - at).c_str());
      at = eol;
    }
  }
}

}  // namespace
