// The export against a real play: the song played by the sequencer's own timers into a device
// stream on a null sink of the test's own, its monitor recorded, sounds as the export does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/audio_messages.h"
#include "export/export_messages.h"
#include "../audio/audio_fixtures.h"
#include "../audio/null_sink.h"
#include "../sequencer/seq_fakes.h"
#include "audio/io/audio_engine.h"
#include "audio/io/song_mix.h"
#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/io/beat_sampler.h"
#include "audio/mixer_rules.h"
#include "export/event_source.h"
#include "export/io/audio_export.h"
#include "midi/device_change.h"
#include "midi/io/midi_devices.h"
#include "missing_resource.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/solo_mute.h"
#include "sequencer/tempo.h"
#include "temp_dir.h"

namespace {

using namespace qv;
constexpr int kRate = 44100;

// seconds of the monitor at 44.1 kHz stereo, from the moment it first delivers; started() is
// called then, so what is to be heard begins after the capture has.
std::vector<float> Capture(const std::string& monitor, double seconds, const std::function<void()>& started) {
  const std::string cmd = "timeout " + std::to_string(seconds + 60) +
                          " parec --latency-msec=20 --raw --format=float32le --rate=44100 --channels=2 -d " +
                          monitor + " 2>/dev/null";
  std::vector<float> out;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return out;
  const auto want = 2 * static_cast<std::size_t>(seconds * kRate);
  std::thread play;
  float buf[2048];
  std::size_t n;
  while (out.size() < want && (n = std::fread(buf, sizeof(float), 2048, pipe)) > 0) {
    if (out.empty()) play = std::thread(started);
    out.insert(out.end(), buf, buf + n);
  }
  ::pclose(pipe);
  if (play.joinable()) play.join();
  return out;
}

std::size_t FirstAbove(const std::vector<float>& x, float level) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) > level) return i / 2;
  return x.size() / 2;
}

std::size_t LastAbove(const std::vector<float>& x, float level) {
  for (std::size_t i = x.size(); i-- > 0;)
    if (std::abs(x[i]) > level) return i / 2;
  return 0;
}

// Normalised correlation of the export with the capture from frame at on.
double Correlation(const std::vector<float>& e, const std::vector<float>& c, std::size_t at) {
  double ec = 0, ee = 0, cc = 0;
  for (std::size_t i = 0; i < e.size() && 2 * at + i < c.size(); ++i) {
    ec += static_cast<double>(e[i]) * c[2 * at + i];
    ee += static_cast<double>(e[i]) * e[i];
    cc += static_cast<double>(c[2 * at + i]) * c[2 * at + i];
  }
  return ec / std::sqrt(std::max(ee * cc, 1e-30));
}

TEST(ExportAgainstPlay, APlayOnANullSinkSoundsAsTheExport) {
  if (std::system("pactl info >/dev/null 2>&1") != 0)
    QV_SKIP_MISSING("no PulseAudio server (source scripts/sound-server.sh)");
  if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_SKIP_MISSING("parec is not installed");
  qvtest::TempDir dir;
  // Notes that end on Stop cells and a file shorter than the song: nothing sounds when the song
  // ends, so the play's own Stop, later than the song's end, changes nothing heard. A play
  // places a note where its timer woke (and the synthesiser on its 64-frame grid), the export
  // where the tick was due: low notes, under a low backing, so that these few frames do not
  // count as a different sound.
  ASSERT_TRUE(qvtest::WriteSound(dir / "backing.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2,
                                 qvtest::Sine(110, kRate, 3 * kRate / 2, 2, 0.3f)));
  TProject song = qvtest::QuietSong();
  song.BPMWhole = 150;
  song.RepeatCount = 1;
  song.StopDelay = 0;
  qvtest::SetSlots(song, {"1"});
  song.Note(1).Channel = 1;
  song.Channels[0].Instr = 0;
  song.Note(1).VolumePos = -60;
  for (int step : {1, 5, 9}) {
    qvtest::SetNote(song, 1, 1, step, 35 + step);
    qvtest::SetColor(song, 1, 1, step + 3, clStop);
  }
  TAudioExportSettings settings;
  settings.AudioFile = (dir / "backing.wav").string();
  std::vector<float> exported;
  TAudioExportProgress progress;
  const TAudioExportResult result =
      RenderSongAudio(song, settings, progress, [&](const float* f, std::size_t n) {
        exported.insert(exported.end(), f, f + 2 * n);
        return qv::TExportError();
      });
  ASSERT_TRUE(result.Ok) << qv::ExportMessage(result.Error);

  const qvtest::NullSink sink;
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  ReprobeAudioDevices();
  TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
  TAudioEngine engine(synth);
  ASSERT_EQ(qv::EngineErrorText(engine.Start(sink.Description())), "");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!engine.Flowing() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(engine.Flowing()) << "the stream never played";
  // The graph as Play sets it up.
  std::shared_ptr<TAudioStream> stream;
  ASSERT_EQ(qv::AudioFileReason(TAudioStream::Open(settings.AudioFile, engine.SampleRate(), stream)), "");
  engine.Track0().Player(0).SetFile(stream);
  ApplySongGains(engine, song);
  ApplySongEqualiser(engine, song, engine.SampleRate());
  TMidiOutputs outputs(TMidiApi::Alsa, &synth);
  std::shared_ptr<IMWMIDIOut> out = outputs.MidiOut(0);
  TEngineBeatSampler sampler(engine);
  TSequencerClock clock(song, TSeqOutputs{out.get(), &sampler, nullptr, nullptr});
  clock.SetInterval(ComputeTempo(song.BPMWhole, song.BPMTenths).Interval);  // as Play sets it
  SendChannelSettings(*out, song.Channels);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the settings are in before Play

  const double songSeconds = TExportEventSource(song).EndUs() / 1e6;
  // A play that the machine disturbed (a callback late, the device's timing stepping) is played
  // again: the export is compared with what the program sounds, not with a dropout.
  for (int attempt = 1;; ++attempt) {
    const std::uint64_t late = engine.LateCallbacks();
    const int steps = engine.ClockSteps(), restarts = engine.ClockRestarts();
    const std::vector<float> captured = Capture(sink.Monitor(), songSeconds + 3.0, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      clock.Sequencer().ResetPlayback();
      engine.Track0().SetSwitch(0, true);
      engine.Track0().Player(0).Play();
      clock.Start();
      std::this_thread::sleep_for(std::chrono::duration<double>(songSeconds + 0.3));
      clock.Stop();
      engine.Track0().Player(0).Stop();
    });
    const bool disturbed =
        engine.LateCallbacks() != late || engine.ClockSteps() != steps || engine.ClockRestarts() != restarts;
    ASSERT_FALSE(captured.empty()) << "nothing could be recorded from the monitor";
    if (std::getenv("QV_EXPORT_DUMP")) {
      qvtest::WriteSound("/tmp/exaudio-exported.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, exported);
      qvtest::WriteSound("/tmp/exaudio-captured.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, captured);
    }
    // Aligned by the first sound, then to the best frame near it.
    const std::size_t eStart = FirstAbove(exported, 0.01f), cStart = FirstAbove(captured, 0.01f);
    ASSERT_GE(cStart, eStart);
    std::size_t best = cStart - eStart;
    double r = -1;
    const std::size_t near = best;
    for (std::size_t at = near > 512 ? near - 512 : 0; at <= near + 512; at += 4)
      if (const double c = Correlation(exported, captured, at); c > r) {
        r = c;
        best = at;
      }
    for (std::size_t at = best > 4 ? best - 4 : 0, to = best + 4; at <= to; ++at)
      if (const double c = Correlation(exported, captured, at); c > r) {
        r = c;
        best = at;
      }
    // The same length: the last sound at the same frame within one block.
    const long eEnd = static_cast<long>(LastAbove(exported, 1e-3f));
    const long cEnd = static_cast<long>(LastAbove(captured, 1e-3f)) - static_cast<long>(best);
    const bool same = r >= 0.99 && std::abs(eEnd - cEnd) <= static_cast<long>(kExportBlockFrames);
    if (same || (disturbed && attempt < 8)) {
      if (same) break;
      continue;
    }
    EXPECT_GE(r, 0.99) << "aligned at frame " << best << (disturbed ? " (every play was disturbed)" : "");
    EXPECT_LE(std::abs(eEnd - cEnd), static_cast<long>(kExportBlockFrames)) << eEnd << " " << cEnd;
    break;
  }
  engine.Stop();
}

}  // namespace
