// A one-channel device: a sink of one channel plays the stereo graph's mix at the tone's pitch
// and level, and its monitor, a source of one channel, records into the take's stereo file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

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
#include "soundfile/soundfile_messages.h"
#include "soundserver/io/audio_devices.h"
#include "../audio/audio_fixtures.h"
#include "missing_resource.h"
#include "../audio/null_sink.h"
#include "record/io/recorder.h"
#include "sound_measure.h"
#include "temp_dir.h"

namespace {

constexpr double kTone = 440;
constexpr float kAmplitude = 0.25f;

// A second of the sink's monitor from where the sound starts, one channel. Counted in frames,
// not in seconds: on a loaded machine parec starts late and an idle sink holds its first
// blocks back, so a fixed span of time may catch little of the tone.
std::vector<short> ListenMono(const std::string& monitor) {
  constexpr std::size_t kSkip = 22050;      // may still hold what played before
  constexpr std::size_t kWanted = 44100;    // from the first sounding sample
  constexpr std::size_t kMost = 20 * 44100;  // a tone that never comes
  std::vector<short> samples;
  const std::string cmd =
      "parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=1 -d " + monitor + " 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return samples;
  std::size_t read = 0;
  bool started = false;
  short buf[441];
  std::size_t n;
  while (read < kMost && (n = std::fread(buf, sizeof(short), 441, pipe)) > 0) {
    read += n;
    if (read <= kSkip) continue;
    for (std::size_t i = 0; i < n; ++i) {
      started = started || std::abs(buf[i]) > 64;
      if (started) samples.push_back(buf[i]);
    }
    if (samples.size() >= kWanted) break;
  }
  ::pclose(pipe);
  return samples;
}

TEST(MonoDevice, AOneChannelSinkPlaysTheMixAndItsMonitorRecords) {
  if (std::system("pactl info >/dev/null 2>&1") != 0 || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_SKIP_MISSING("parec is not installed");
  const qvtest::NullSink sink(1);
  qv::ReprobeAudioDevices();
  ASSERT_TRUE(sink.Loaded()) << "the one-channel null sink could not be loaded";
  qvtest::TempDir dir;
  // The same tone in both channels, and in the left one only.
  const int frames = 12 * 44100;
  std::vector<float> both = qvtest::Sine(kTone, 44100, frames, 2, kAmplitude), left = both;
  for (int i = 0; i < frames; ++i) left[2 * i + 1] = 0;
  ASSERT_TRUE(qvtest::WriteSound(dir / "both.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, both));
  ASSERT_TRUE(qvtest::WriteSound(dir / "left.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, left));

  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description())), "") << "a one-channel device opens";
  EXPECT_EQ(engine.DeviceName(), sink.Description());
  qv::TTrack0Chain& t0 = engine.Track0();
  t0.SetSwitch(0, true);
  t0.SetGain(0, 1.0f);
  const auto play = [&](const char* file) {
    std::shared_ptr<qv::TAudioStream> stream;
    EXPECT_EQ(qv::AudioFileReason(qv::TAudioStream::Open((dir / file).string(), engine.SampleRate(), stream)), "");
    t0.Player(0).Stop();
    t0.Player(0).SetFile(stream);
    t0.Player(0).Play();
  };
  const double full = 20 * std::log10(kAmplitude / std::sqrt(2.0));
  const struct {
    const char* file;
    double levelDb;  // what the one channel carries: the mean of left and right
  } rows[] = {{"both.wav", full}, {"left.wav", full - 6.02}};
  for (const auto& row : rows) {
    play(row.file);
    const qvtest::TToneMeasure heard = qvtest::MeasureTone(ListenMono(sink.Name() + ".monitor"), 1, 44100);
    std::printf("%s on one channel: %.2f dB, %.1f Hz, %d sounding blocks, %d gaps\n", row.file, heard.levelDb,
                heard.frequency, heard.soundingBlocks, heard.gaps);
    ASSERT_GT(heard.soundingBlocks, 20) << row.file << ": the tone was not heard";
    EXPECT_NEAR(heard.levelDb, row.levelDb, 1.0) << row.file;
    EXPECT_NEAR(heard.frequency, kTone, 2.0) << row.file;
  }

  // The monitor is a one-channel source: the take is a stereo file that carries it in both.
  play("both.wav");
  qv::TRecorder recorder;
  recorder.SetLevel(1.0);
  qv::TRecordSettings s;
  s.File = (dir / "take.wav").string();
  s.SampleRate = 44100;
  s.Device = "Monitor of " + sink.Description();
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recorder.FramesWritten() < 2 * 44100u && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const qv::TRecordEnd end = recorder.Finish();
  engine.Stop();
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_EQ(recorder.FramesWritten(), recorder.FramesDelivered());

  SF_INFO info{};
  SNDFILE* sf = sf_open(s.File.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), recorder.FramesWritten());
  std::vector<short> take(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_short(sf, take.data(), info.frames);
  sf_close(sf);
  ASSERT_GT(info.frames, 44100);
  std::size_t differ = 0;
  for (std::size_t i = 0; i + 1 < take.size(); i += 2) differ += take[i] != take[i + 1];
  EXPECT_EQ(differ, 0u) << "both channels carry the one";
  take.erase(take.begin(), take.begin() + 44100);  // the start may hold the sink's silence
  const qvtest::TToneMeasure recorded = qvtest::MeasureTone(take, 2, 44100);
  std::printf("recorded from one channel: %.2f dB, %.1f Hz\n", recorded.levelDb, recorded.frequency);
  EXPECT_NEAR(recorded.levelDb, full, 1.0);
  EXPECT_NEAR(recorded.frequency, kTone, 2.0);
}

}  // namespace
