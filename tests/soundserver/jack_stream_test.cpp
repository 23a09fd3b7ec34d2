// Playing and recording through JACK alone: a jackd of the test's own on the dummy driver, in a
// process where no PulseAudio server answers, so the sound library takes its JACK backend as it
// does on a JACK-only machine. A JACK client of the test's own hears the program's output ports
// and feeds its input ports.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "soundserver/soundserver_messages.h"
#include "../audio/audio_fixtures.h"
#include "child_test.h"
#include "jack_server.h"
#include "jack_tap.h"
#include "jack_xruns.h"
#include "missing_resource.h"
#include "record/io/recorder.h"
#include "sound_measure.h"
#include "temp_dir.h"
#include "track0_file.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPlayback = "JACK playback";
constexpr const char* kCapture = "JACK capture";

// Waits for a condition with a bound generous enough for a loaded machine.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds bound = 30s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return pred();
}

// The one port of another client connected to a system port, empty when there is not just one.
std::string OnlyPeerOf(const qvtest::JackTap& tap, const std::string& systemPort) {
  const std::vector<std::string> peers = tap.ConnectionsOf(systemPort);
  return peers.size() == 1 ? peers.front() : std::string();
}

// A 1 kHz file on track 0 reaches the program's output ports, which JACK's system playback
// ports hear, one channel each.
void PlaysTrack0(qvtest::JackTap& tap) {
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  engine.SetLatencyChoice(256);  // a fixed choice the server's period overrides
  ASSERT_EQ(qv::EngineErrorText(engine.Start(kPlayback, 1024)), "");
  EXPECT_EQ(engine.DeviceName(), kPlayback);
  std::string ports[2];
  for (int c = 0; c < 2; ++c) {
    const std::string system = "system:playback_" + std::to_string(c + 1);
    ASSERT_TRUE(WaitFor([&] { return !OnlyPeerOf(tap, system).empty(); }))
        << system << " is not connected to the program's output alone";
    ports[c] = OnlyPeerOf(tap, system);
    ASSERT_TRUE(tap.Hear(ports[c], c)) << ports[c];
  }
  EXPECT_NE(ports[0], ports[1]);

  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 qvtest::Sine(1000, 44100, 6 * 44100, 2, 0.25f)));
  ASSERT_EQ(qvtest::FileOnTrack0(engine, dir / "tone.wav", engine.SampleRate()), "");
  qv::TTrack0Chain& t0 = engine.Track0();
  ASSERT_TRUE(WaitFor([&] { return engine.Flowing(); })) << "the stream never played";
  EXPECT_EQ(engine.LatencyInForce(), 1024u) << "the latency in force is the server's period";
  t0.Player(0).Play();
  // Two seconds of the ports, from half a second after the start.
  ASSERT_TRUE(WaitFor([&] { return t0.Player(0).PositionFrames() > 22050; }));
  tap.StartKeeping();
  ASSERT_TRUE(WaitFor([&] { return tap.KeptFrames() >= 2 * 44100u; }));
  const std::vector<float> heard = tap.StopKeeping();
  engine.Stop();

  for (int c = 0; c < 2; ++c) {
    std::vector<short> channel;
    for (std::size_t i = c; i < heard.size(); i += 2)
      channel.push_back(static_cast<short>(std::lround(std::clamp(heard[i], -1.0f, 1.0f) * 32767)));
    const qvtest::TToneMeasure m = qvtest::MeasureTone(channel, 1, tap.Rate());
    std::printf("channel %d (%s): %.2f dB, %.1f Hz, %d sounding blocks, %d gaps\n", c + 1, ports[c].c_str(),
                m.levelDb, m.frequency, m.soundingBlocks, m.gaps);
    EXPECT_GT(m.soundingBlocks, 150) << "the tone did not reach channel " << c + 1;
    EXPECT_NEAR(m.levelDb, 20 * std::log10(0.25 / std::sqrt(2.0)), 1.0) << "channel " << c + 1;
    EXPECT_NEAR(m.frequency, 1000, 2) << "channel " << c + 1;
  }
}

// At rest no client of the program is left on the server (a client of the sound library runs
// its process callback every cycle while it lives); what may sound wakes it with its ports
// connected again, and track 0 is heard.
void RestsWithoutAClientAndWakesForTrack0(qvtest::JackTap& tap) {
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  engine.SetRestAfter(0.3);
  ASSERT_EQ(qv::EngineErrorText(engine.Start(kPlayback, 1024)), "");
  const auto programPorts = [&] {
    std::vector<std::string> ports;
    for (int c = 0; c < 2; ++c) {
      const std::string peer = OnlyPeerOf(tap, "system:playback_" + std::to_string(c + 1));
      if (!peer.empty()) ports.push_back(peer);
    }
    return ports;
  };
  ASSERT_TRUE(WaitFor([&] { return programPorts().size() == 2; }));
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 qvtest::Sine(1000, 44100, 4 * 44100, 2, 0.25f)));
  ASSERT_EQ(qvtest::FileOnTrack0(engine, dir / "tone.wav", engine.SampleRate()), "");
  ASSERT_TRUE(WaitFor([&] { return engine.Resting(); })) << "the stream never rested";
  ASSERT_TRUE(WaitFor([&] { return programPorts().empty(); })) << "the resting stream's client stayed on the server";
  EXPECT_EQ(engine.StreamLife(), qv::EStreamLife::Released);
  const std::uint64_t rested = engine.Callbacks();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(engine.Callbacks(), rested) << "callbacks went on at rest";

  engine.Track0().Player(0).Play();  // wakes the stream
  ASSERT_TRUE(WaitFor([&] { return programPorts().size() == 2; })) << "the ports did not come back";
  EXPECT_TRUE(WaitFor([&] { return engine.StreamLife() == qv::EStreamLife::Running; }));
  const std::vector<std::string> ports = programPorts();
  for (int c = 0; c < 2; ++c) ASSERT_TRUE(tap.Hear(ports[c], c)) << ports[c];
  tap.StartKeeping();
  ASSERT_TRUE(WaitFor([&] { return tap.KeptFrames() >= 44100u; }));
  const std::vector<float> heard = tap.StopKeeping();
  engine.Stop();
  std::vector<short> left;
  for (std::size_t i = 0; i < heard.size(); i += 2)
    left.push_back(static_cast<short>(std::lround(std::clamp(heard[i], -1.0f, 1.0f) * 32767)));
  const qvtest::TToneMeasure m = qvtest::MeasureTone(left, 1, tap.Rate());
  std::printf("after the rest: %.2f dB, %.1f Hz, %d sounding blocks\n", m.levelDb, m.frequency, m.soundingBlocks);
  EXPECT_GT(m.soundingBlocks, 50) << "track 0 was not heard after the rest";
  EXPECT_NEAR(m.frequency, 1000, 2);
}

void CountBlock(void* user, const float*, float* out, unsigned frames) {
  static_cast<std::atomic<unsigned long>*>(user)->fetch_add(1);
  std::fill_n(out, static_cast<std::size_t>(frames) * 2, 0.0f);
}

// A stream's life on JACK: a pause lets its client go (Released), and so does the server's loss,
// which marks it failed; a start after either makes the client anew and reaches the owner again.
void LetsItsClientGoAtAPauseAndAtTheLoss(qvtest::JackTap& tap) {
  std::atomic<unsigned long> blocks{0};
  qv::TDeviceStream stream;
  unsigned channels = 2;
  std::string name;
  ASSERT_EQ(qv::StreamErrorMessage(stream.Open(qv::TDeviceStream::EDirection::Output, kPlayback, tap.Rate(), channels,
                                               1024, &CountBlock, &blocks, "Quintavel test", name)),
            "");
  EXPECT_EQ(stream.Life(), qv::EStreamLife::Opened);
  const auto runs = [&](const char* road) {
    SCOPED_TRACE(road);
    ASSERT_TRUE(stream.Start());
    EXPECT_EQ(stream.Life(), qv::EStreamLife::Running);
    const unsigned long before = blocks.load();
    EXPECT_TRUE(WaitFor([&] { return blocks.load() > before + 2; })) << "the owner's callback was not reached";
  };
  const auto clientGone = [&] { return OnlyPeerOf(tap, "system:playback_1").empty(); };
  runs("the first start");
  ASSERT_TRUE(stream.Pause());
  EXPECT_EQ(stream.Life(), qv::EStreamLife::Released);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_TRUE(WaitFor(clientGone)) << "the paused stream's client stayed on the server";
  EXPECT_FALSE(stream.Pause()) << "a released stream pauses no more";
  EXPECT_FALSE(stream.Failed());
  runs("a start after the pause");
  qv::ReleaseJackStreams();  // what the watch does when the JACK server goes
  EXPECT_EQ(stream.Life(), qv::EStreamLife::Released);
  EXPECT_TRUE(stream.Failed());
  EXPECT_TRUE(WaitFor(clientGone)) << "the lost server's client stayed";
  runs("a start after the loss");
  stream.Close();
  EXPECT_EQ(stream.Life(), qv::EStreamLife::Closed);
  EXPECT_FALSE(stream.IsOpen());
}

// A take from the capture device: its input ports hear JACK's system capture ports; the tap
// feeds them a pattern, and the file holds the pattern's frames in order, each channel its own.
// A cycle the server reports missed (an xrun) may break the run, nothing else may.
void RecordsTheCapturePorts(qvtest::JackTap& tap, const qvtest::JackXrunWatch& xruns) {
  qvtest::TempDir dir;
  qv::TRecorder recorder;
  recorder.SetLevel(1.0);
  qv::TRecordSettings s;
  s.File = (dir / "take.wav").string();
  s.SampleRate = tap.Rate();
  s.Bits = 16;
  s.BufferFrames = 1024;
  s.Device = kCapture;
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  for (int c = 0; c < 2; ++c) {
    const std::string system = "system:capture_" + std::to_string(c + 1);
    ASSERT_TRUE(WaitFor([&] { return !OnlyPeerOf(tap, system).empty(); }))
        << system << " is not connected to the program's input alone";
    const std::string port = OnlyPeerOf(tap, system);
    ASSERT_TRUE(tap.Feed(port, c)) << port;
  }
  const auto advance = [&](std::uint64_t frames) {
    const std::uint64_t until = recorder.FramesWritten() + frames;
    return WaitFor([&] { return recorder.FramesWritten() >= until; });
  };
  ASSERT_TRUE(advance(tap.Rate() / 2));
  const std::size_t xrunsBefore = xruns.Xruns().size();
  tap.SetPlaying(true);
  ASSERT_TRUE(WaitFor([&] { return tap.Played() >= 2 * tap.Rate(); }));
  tap.SetPlaying(false);
  const std::size_t played = tap.Played();
  ASSERT_TRUE(advance(tap.Rate()));
  const qv::TRecordEnd end = recorder.Finish();
  const std::size_t missed = xruns.Xruns().size() - xrunsBefore;
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_EQ(end.LostFrames, 0u);

  SF_INFO info{};
  std::vector<float> take;
  ASSERT_TRUE(qvtest::ReadSound(s.File, info, take));
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), recorder.FramesWritten());

  std::size_t pattern = 0, foreign = 0, breaks = 0;
  int last = -1;
  for (std::size_t i = 0; i + 1 < take.size(); i += 2) {
    const float l = take[i], r = take[i + 1];
    if (l == 0.0f && r == 0.0f) continue;
    const int place = qvtest::JackTap::PlaceOf(l, r);
    if (place < 0) {
      ++foreign;
      continue;
    }
    if (last >= 0 && place != (last + 1) % static_cast<int>(qvtest::JackTap::kPatternLength)) ++breaks;
    last = place;
    ++pattern;
  }
  std::printf("fed %zu frames; the take holds %zu of them, %zu foreign frames, %zu breaks, %zu xruns\n", played,
              pattern, foreign, breaks, missed);
  EXPECT_EQ(foreign, 0u) << "frames that were not fed (a channel lost, mixed or swapped)";
  EXPECT_LE(breaks, missed) << "frames lost or reordered in cycles the server did not miss";
  if (missed == 0) {
    EXPECT_EQ(pattern, played) << "every frame fed is in the take";
  }
  EXPECT_GE(pattern, played / 2);
}

TEST(JackAudio, DISABLED_PlaysAndRecordsOnItsOwnServer) {
  const qvtest::JackServer server;
  ASSERT_TRUE(server.Ready()) << "jackd with the dummy driver did not start";
  ASSERT_EQ(qv::AudioBackendName(), "jack") << "PulseAudio answered in a process without its server";
  const std::vector<std::string> outputs = qv::AudioOutputNames(), inputs = qv::AudioInputNames();
  ASSERT_NE(std::find(outputs.begin(), outputs.end(), kPlayback), outputs.end());
  ASSERT_NE(std::find(inputs.begin(), inputs.end(), kCapture), inputs.end());
  qvtest::JackTap tap;
  ASSERT_TRUE(tap.Ok());
  const qvtest::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Ok());
  {
    SCOPED_TRACE("track 0 on the playback ports");
    PlaysTrack0(tap);
  }
  {
    SCOPED_TRACE("a rest leaves no client on the server");
    RestsWithoutAClientAndWakesForTrack0(tap);
  }
  {
    SCOPED_TRACE("a stream's client let go at a pause and at the server's loss");
    LetsItsClientGoAtAPauseAndAtTheLoss(tap);
  }
  {
    SCOPED_TRACE("a take from the capture ports");
    RecordsTheCapturePorts(tap, xruns);
  }
}

// The program alone on JACK: a process of its own where PulseAudio's socket leads nowhere.
TEST(JackAudio, PlaysAndRecordsWithoutAnotherSoundServer) {
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
  std::string output;
  const int status = qvtest::RunChildTest("JackAudio.DISABLED_PlaysAndRecordsOnItsOwnServer",
                                          {"PULSE_SERVER=unix:/nonexistent/quintavel-no-pulse"}, output);
  EXPECT_EQ(status, 0) << output;
  for (const char* key : {"channel ", "after the rest", "fed "})
    for (std::size_t at = 0; (at = output.find(key, at)) != std::string::npos;) {
      const std::size_t eol = output.find('\n', at);
      std::printf("%s\n", output.substr(at, eol - at).c_str());
      at = eol;
    }
}

}  // namespace
