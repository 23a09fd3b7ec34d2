// The song exported as a sound file: the same samples as the graph played from the start, and
// every way an export can end (cancel, a full disk, an unwritable folder, a bad audio file, an
// effect that dies) says why and leaves nothing under the name.
#include "export/export_messages.h"
#include "audio/audio_messages.h"
#include "export/io/audio_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "audio/io/audio_engine.h"
#include "audio/io/song_mix.h"
#include "audio/io/synth_parts.h"
#include "export/channel_load.h"
#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/mixer_rules.h"
#include "export/event_source.h"
#include "midi/device_change.h"
#include "midi/mw_midi_out.h"
#include "sequencer/play_length.h"
#include "sequencer/sequencer.h"
#include "sequencer/solo_mute.h"
#include "sequencer/tempo.h"
#include "sequencer/voices.h"
#include "temp_dir.h"
#include "file_size_limit.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

constexpr unsigned kBlock = kExportBlockFrames;

// A short song that uses every path of the graph: notes on two channels, a muted track, a drum
// note, a beat track's WAV sample, track 0's file through a tilted equaliser.
struct TSongFiles {
  qvtest::TempDir dir;
  fs::path sample = dir / "clap.wav";
  fs::path audio = dir / "backing.wav";
  TProject song;
  explicit TSongFiles(int rate = 44100) {
    EXPECT_TRUE(qvtest::WriteSound(sample, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                   qvtest::Sine(1500, 22050, 3000, 1, 0.4f)));
    EXPECT_TRUE(qvtest::WriteSound(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
                                   qvtest::Sine(220, rate, 4 * rate, 2, 0.3f)));
    song = qvtest::QuietSong();
    song.BPMWhole = 150;
    song.BPMTenths = 0;
    song.RepeatCount = 1;
    song.StopDelay = 0;
    qvtest::SetSlots(song, {"1"});
    song.Note(1).Channel = 1;
    song.Note(2).Channel = 2;
    song.Note(3).Channel = 3;
    for (int step : {1, 5, 9, 13}) qvtest::SetNote(song, 1, 1, step, 60 + step);
    for (int step : {3, 11}) qvtest::SetNote(song, 1, 2, step, 48);
    qvtest::SetNote(song, 1, 3, 2, 72);
    song.Note(3).Mute = true;
    song.Channels[1].Pan = 20;
    song.Beat(5).DrumIndex = 1;
    for (int step : {1, 9}) qvtest::SetColor(song, 1, 5, step, clBeat);
    song.Beat(6).WavFile = sample.string();
    song.Beat(6).DrumIndex = -1;
    for (int step : {5, 13}) qvtest::SetColor(song, 1, 6, step, clBeat);
    song.EqPos = {10, 20, 30, 30, 30, 30, 35, 40, 40, 30};
    song.Track0.VolumePos = 4000;
  }
};

TAudioExportSettings Settings(const TSongFiles& f, int rate = 44100) {
  TAudioExportSettings s;
  s.Rate = rate;
  s.AudioFile = f.audio.string();
  s.Format = EExportFormat::WavFloat;
  return s;
}

std::vector<float> RenderToMemory(const TProject& song, const TAudioExportSettings& s,
                                  TAudioExportResult& result) {
  std::vector<float> out;
  TAudioExportProgress progress;
  result = RenderSongAudio(song, s, progress, [&](const float* f, std::size_t n) {
    out.insert(out.end(), f, f + 2 * n);
    return qv::TExportError();
  });
  return out;
}

// The synthesiser the graph plays: the one of Play, or the export's in its parts.
enum class ESynth { One, InParts };

// The graph as the window sets it up for Play, played by the sequencer itself: every step sent
// at its tick with its own stamp, the file started where the press of Play sounds, the Stop at
// the song's end. Rendered block by block like the device's callback.
std::vector<float> PlayedFromTheStart(const TProject& song, const fs::path& audio, int rate,
                                      std::int64_t frames, ESynth kind = ESynth::InParts) {
  const TSynthPlan plan = kind == ESynth::One ? TSynthPlan() : PlanSynthParts(ExportNoteLoads(song), kDrumChannel - 1);
  std::vector<std::unique_ptr<TEmbeddedSynth>> synths;
  std::vector<TEmbeddedSynth*> parts;
  for (int p = 0; p < plan.Parts; ++p) {
    parts.push_back(synths.emplace_back(std::make_unique<TEmbeddedSynth>(DefaultSoundFontPath(),
                                                                         TEmbeddedSynth::TLoad::Now, rate)).get());
    parts.back()->BeginStream();
  }
  TEmbeddedSynth& synth = *synths[0];
  TAudioEngine engine(synth);
  engine.PrepareOffline(kBlock);
  TSynthParts inParts(parts, plan, engine, kBlock, 1, nullptr);
  if (kind == ESynth::InParts) engine.SetOfflineSynth(&inParts);
  const std::int64_t base = engine.OfflineNowNs();
  std::int64_t nowNs = base;
  struct TPort final : IMidiPort, IBeatSampler {
    TSynthParts* synth;
    TAudioEngine* engine;
    std::int64_t* now;
    void Send(const std::uint8_t* b, std::size_t n) override { synth->Send(b, n, *now); }
    std::string Name() const override { return "built-in"; }
    void Start(int t) override { engine->Player(t - 5).StartAt(*now); }
    void Stop(int t) override { engine->Player(t - 5).StopAt(*now); }
  };
  auto port = std::make_shared<TPort>();
  port->synth = &inParts;
  port->engine = &engine;
  port->now = &nowNs;
  TMWMIDIOut midi(port);
  for (int t = 5; t <= kTracks; ++t) {
    if (!song.Beat(t).WavFile.empty()) {
      EXPECT_EQ(qv::SampleFileMessage(engine.Player(t - 5).Load(song.Beat(t).WavFile)), "");
    }
  }
  // The mixers as Play and the export set them from the song.
  ApplySongGains(engine, song);
  ApplySongEqualiser(engine, song, rate);
  std::shared_ptr<TAudioStream> stream;
  EXPECT_EQ(qv::AudioFileReason(TAudioStream::Open(audio.string(), rate, stream)), "");
  engine.Track0().Player(0).SetFile(stream);

  TSequencer sequencer(song, TSeqOutputs{&midi, port.get(), nullptr, nullptr});
  SendChannelSettings(midi, song.Channels);
  sequencer.ResetPlayback();
  sequencer.ClearStoppa();
  const int interval = ComputeTempo(song.BPMWhole, song.BPMTenths).Interval;
  const TPlayLength length = SeqMath(song.Arrangement, song.RepeatCount, song.StopDelay, interval);
  for (int tick = 1; tick <= length.GaugeMax; ++tick) {
    nowNs = base + std::int64_t{tick} * interval * 1'000'000;
    sequencer.Tick();
  }
  nowNs = base + std::int64_t{length.GaugeMax} * interval * 1'000'000;
  sequencer.BeginStop();
  sequencer.Silence();
  const std::int64_t endFrame = FrameAt(std::int64_t{length.GaugeMax} * interval * 1000, rate);

  std::vector<float> out(2 * static_cast<std::size_t>(frames + kBlock));
  for (std::int64_t at = 0; at < frames + kBlock; at += kBlock) {
    if (at == kBlock) {
      engine.Track0().SetSwitch(0, true);
      engine.Track0().Player(0).Play();
    }
    if (at >= endFrame + kBlock && engine.Track0().Player(0).Playing()) engine.Track0().Player(0).Stop();
    engine.RenderOffline(out.data() + 2 * at, kBlock);
  }
  for (TEmbeddedSynth* part : parts) part->EndStream();
  out.erase(out.begin(), out.begin() + 2 * kBlock);  // the graph's block behind its events
  return out;
}

TEST(ExportAudio, TheFileHoldsTheSamplesOfTheGraphPlayedFromTheStart) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    TSongFiles f(rate);
    TAudioExportResult result;
    const std::vector<float> exported = RenderToMemory(f.song, Settings(f, rate), result);
    ASSERT_TRUE(result.Ok) << qv::ExportMessage(result.Error);
    EXPECT_TRUE(result.Notes.empty());
    // 17 steps of 100 ms, then the release of the last notes.
    const std::int64_t song = FrameAt(1'700'000, rate);
    EXPECT_GE(result.Frames, song);
    EXPECT_LE(result.Frames, song + 3 * rate + 2 * kBlock);
    ASSERT_EQ(exported.size(), 2 * static_cast<std::size_t>(result.Frames));
    const std::vector<float> played = PlayedFromTheStart(f.song, f.audio, rate, result.Frames);
    std::size_t differ = 0, first = exported.size();
    for (std::size_t i = 0; i < exported.size(); ++i)
      if (exported[i] != played[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at frame " << first / 2;
    // The parts sound as Play's one synthesiser: its reverb and chorus are linear, but a note's
    // first block starts from where the library's voice left its previous note, and a part reuses
    // other voices than the one synthesiser does. A channel lost or doubled would be as loud as
    // the song.
    const std::vector<float> one = PlayedFromTheStart(f.song, f.audio, rate, result.Frames, ESynth::One);
    std::vector<float> diff(exported.size());
    for (std::size_t i = 0; i < exported.size(); ++i) diff[i] = exported[i] - one[i];
    EXPECT_LT(qvtest::LevelDb(diff.data(), diff.size()), qvtest::LevelDb(one.data(), one.size()) - 30);
    // Something of every path sounds: the file from the first frame, the notes later.
    EXPECT_GT(qvtest::LevelDb(exported.data(), 2 * static_cast<std::size_t>(rate / 10)), -40);
    EXPECT_GT(qvtest::LevelDb(exported.data() + 2 * song / 2, 2 * static_cast<std::size_t>(rate / 10)), -40);
  }
}

TEST(ExportAudio, ASongWithoutARepeatCountIsWrittenOnceThrough) {
  TSongFiles f;
  f.song.RepeatCount = 0;
  TAudioExportResult result;
  RenderToMemory(f.song, Settings(f), result);
  ASSERT_TRUE(result.Ok) << qv::ExportMessage(result.Error);
  EXPECT_TRUE(result.OnceThrough);
  EXPECT_GE(result.Frames, FrameAt(1'700'000, 44100));
}

TEST(ExportAudio, CancelStopsTheExportAndKeepsTheOldFile) {
  TSongFiles f;
  f.song.RepeatCount = 200;  // minutes of song: the cancel comes long before its end
  TAudioExportSettings s = Settings(f);
  s.OutPath = (f.dir / "song.wav").string();
  qvtest::WriteFile(s.OutPath, "old file");
  TAudioExportJob job(f.song, s);
  while (job.Progress().DoneUs.load() == 0 && !job.Done())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(job.Done());
  const auto asked = std::chrono::steady_clock::now();
  job.Cancel();
  while (!job.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The cancel is looked at every block; the bound here only catches one never looked at.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
  EXPECT_TRUE(job.Result().Cancelled);
  EXPECT_FALSE(job.Result().Ok);
  EXPECT_LT(job.Progress().DoneUs.load(), job.Progress().TotalUs.load());
  EXPECT_EQ(qvtest::ReadFile(s.OutPath), "old file");
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), {}), 3);  // the song's two files and it
}

TEST(ExportAudio, AFailedExportSaysWhyAndLeavesTheNameAsItWas) {
  struct Case {
    const char* name;
    std::string out;       // in the song's folder
    bool oldFile;          // one of that name is there before
    rlim_t sizeLimit;      // 0: none
    std::string audio;     // "": the song's file
    std::string expected;  // part of the message
  };
  const Case cases[] = {
      {"full disk", "full.flac", true, 100 * 1024, "", std::strerror(EFBIG)},
      {"full disk, new name", "new.ogg", false, 16 * 1024, "", std::strerror(EFBIG)},
      {"missing folder", "no/such/song.wav", false, 0, "", std::strerror(ENOENT)},
      {"unreadable audio file", "song.wav", true, 0, "clap.txt", "clap.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSongFiles f;
    TAudioExportSettings s = Settings(f);
    s.OutPath = (f.dir / c.out).string();
    EXPECT_TRUE(ExportFormatOfExtension(s.OutPath, s.Format));
    if (!c.audio.empty()) {
      qvtest::WriteFile(f.dir / c.audio, "not a sound");
      s.AudioFile = (f.dir / c.audio).string();
    }
    if (c.oldFile) qvtest::WriteFile(s.OutPath, "old file");
    TAudioExportProgress progress;
    TAudioExportResult result;
    {
      std::optional<qvtest::TFileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      result = ExportSongAudio(f.song, s, progress);
    }
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(qv::ExportMessage(result.Error).find(c.expected), std::string::npos) << qv::ExportMessage(result.Error);
    if (c.oldFile) {
      EXPECT_EQ(qvtest::ReadFile(s.OutPath), "old file");
    } else {
      EXPECT_FALSE(fs::exists(s.OutPath));
    }
    // Nothing but what was there: the song's files, the old file, a stand-in audio file.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), {}), 2 + c.oldFile + !c.audio.empty());
  }
}

TEST(ExportAudio, EveryFormatIsWrittenAndReadsBack) {
  TSongFiles f;
  for (const char* name : {"a.wav", "b.flac", "c.ogg"}) {
    SCOPED_TRACE(name);
    TAudioExportSettings s = Settings(f);
    s.OutPath = (f.dir / name).string();
    ASSERT_TRUE(ExportFormatOfExtension(s.OutPath, s.Format));
    TAudioExportProgress progress;
    const TAudioExportResult result = ExportSongAudio(f.song, s, progress);
    ASSERT_TRUE(result.Ok) << qv::ExportMessage(result.Error);
    EXPECT_EQ(progress.DoneUs.load(), progress.TotalUs.load());
    SF_INFO info{};
    std::vector<float> back;
    ASSERT_TRUE(qvtest::ReadSound(s.OutPath, info, back));
    EXPECT_EQ(info.frames, result.Frames);
    EXPECT_EQ(info.samplerate, 44100);
  }
}

}  // namespace

#ifdef QV_FXHOST
namespace {

// Track 0 holds an impulse on the left at frame 1000, a beat sample an impulse on both sides
// at the song's first step; the song has nothing else.
struct TImpulseSong {
  qvtest::TempDir dir;
  TProject song = qvtest::QuietSong();
  TAudioExportSettings settings;
  TImpulseSong() {
    ::setenv("QUINTAVEL_FXHOST", QV_FXHOST, 1);
    std::vector<float> file(2 * 3 * 44100, 0.0f), clap(2000, 0.0f);
    file[2 * 1000] = 0.5f;
    clap[0] = 0.5f;
    EXPECT_TRUE(qvtest::WriteSound(dir / "impulse.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, file));
    EXPECT_TRUE(qvtest::WriteSound(dir / "clap.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, clap));
    song.BPMWhole = 150;
    song.RepeatCount = 1;
    song.StopDelay = 0;
    qvtest::SetSlots(song, {"1"});
    song.Beat(5).WavFile = (dir / "clap.wav").string();
    song.Beat(5).DrumIndex = -1;
    qvtest::SetColor(song, 1, 5, 1, clBeat);
    song.Track0.VolumePos = 0;
    settings.AudioFile = (dir / "impulse.wav").string();
  }
};

// Where each side is loudest.
std::pair<std::size_t, std::size_t> Peaks(const std::vector<float>& out) {
  std::size_t left = 0, right = 0;
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    if (std::abs(out[2 * i]) > std::abs(out[2 * left]) && std::abs(out[2 * i + 1]) < 1e-3f) left = i;
    if (std::abs(out[2 * i + 1]) > std::abs(out[2 * right + 1])) right = i;
  }
  return {left, right};
}

}  // namespace

TEST(ExportAudio, AnEffectOnTrack0RendersThroughItsHelperWithTheOtherPathsDelayedAlike) {
  TImpulseSong s;
  TAudioExportResult dry, wet;
  const std::vector<float> direct = RenderToMemory(s.song, s.settings, dry);
  ASSERT_TRUE(dry.Ok) << qv::ExportMessage(dry.Error);
  for (const char* plugin : {"gain", "latency"}) {
    SCOPED_TRACE(plugin);
    s.settings.Effect =
        TExportEffect{std::string(QV_FX_PLUGIN_DIR) + "/fx_" + plugin + ".so", EFxKind::Vst2, {}, {}};
    const std::vector<float> through = RenderToMemory(s.song, s.settings, wet);
    ASSERT_TRUE(wet.Ok) << qv::ExportMessage(wet.Error);
    // The file's impulse and the beat sample where they were without the effect, the file's
    // at half its level (the plug-in's gain).
    EXPECT_EQ(Peaks(direct), std::make_pair(std::size_t{1000}, Peaks(direct).second));
    EXPECT_EQ(Peaks(through), Peaks(direct));
    EXPECT_NEAR(through[2 * 1000], 0.5f * direct[2 * 1000], 1e-4);
    EXPECT_EQ(through[2 * Peaks(direct).second + 1], direct[2 * Peaks(direct).second + 1]);
  }
}

// The export's own helper tells an LV2 effect the song's tempo and plays it from frame 0: the
// bundle that writes down its time:Position hears that at its first block, and nothing more.
TEST(ExportAudio, AnLv2EffectHearsTheSongPlayFromItsStartAtItsTempo) {
  TImpulseSong s;
  s.song.BPMTenths = 5;
  const auto log = s.dir / "told.txt";
  ::setenv("QV_TEST_LV2_LOG", log.c_str(), 1);
  s.settings.Effect = TExportEffect{std::string(QV_LV2_TEST_DIR) + "/time.lv2", EFxKind::Lv2, {}, {}};
  TAudioExportResult result;
  RenderToMemory(s.song, s.settings, result);
  ::unsetenv("QV_TEST_LV2_LOG");
  ASSERT_TRUE(result.Ok) << qv::ExportMessage(result.Error);
  std::vector<std::string> heard;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) heard.push_back(line);
  ASSERT_FALSE(heard.empty());
  // Before it: the run that reads its latency port, told nothing yet.
  EXPECT_EQ(heard.back(), "position 0 1 0 0 0 4 4 150.5");
  EXPECT_LE(heard.size(), 2u);
}

TEST(ExportAudio, APlugInThatDiesOrHangsDuringTheExportEndsItWithAMessageAndNoFile) {
  for (const char* plugin : {"crash", "hang"}) {  // both at their 100th block
    SCOPED_TRACE(plugin);
    TImpulseSong s;
    s.settings.Effect =
        TExportEffect{std::string(QV_FX_PLUGIN_DIR) + "/fx_" + plugin + ".so", EFxKind::Vst2, {}, {}};
    s.settings.OutPath = (s.dir / "song.wav").string();
    TAudioExportProgress progress;
    const TAudioExportResult result = ExportSongAudio(s.song, s.settings, progress);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(qv::ExportMessage(result.Error).find("stopped working"), std::string::npos) << qv::ExportMessage(result.Error);
    // The effect of the window is not the export's: it was not removed.
    EXPECT_EQ(qv::ExportMessage(result.Error).find("removed"), std::string::npos) << qv::ExportMessage(result.Error);
    EXPECT_FALSE(fs::exists(s.settings.OutPath));
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir.path()), {}), 2);
  }
}
#endif
