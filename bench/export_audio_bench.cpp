// The song rendered to a sound file, against FluidSynth's own file renderer.
//
// BM_ExportDemoAgainstFluidSynth: in each iteration, in turn (the order alternating), the demo
// song exported to WAV through the export (event source, graph, writer), and the same song's
// MIDI events as a Standard MIDI File rendered by FluidSynth's fluid_file_renderer with the same
// SoundFont. Counters: seconds of each, and each one's speed as times real time. Run on one core
// (taskset -c 0) for the one-core figure.
//
// BM_ExportByCores/song/jobs: the demo (song 0, four times through) or a dense song (song 1: four
// tracks of seventh chords on strings and eight drum tracks, 30 seconds) exported on 1, 2, 4 or
// all (0) of the machine's cores, and beside it the fluidsynth program's own file renderer
// (fluidsynth -F) on the same MIDI file and SoundFont at the same polyphony, with as many of its
// own voice threads (synth.cpu-cores).
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "project/project_messages.h"
#include "audio/io/embedded_synth.h"
#include "../tests/support/dense_song.h"
#include "bench_quick.h"
#include "effects/io/fx_proxy.h"
#include "export/event_source.h"
#include "export/io/audio_export.h"
#include "project/beat_presets.h"
#include "project/project_loader.h"

namespace {

namespace fs = std::filesystem;

// The song's MIDI events as a format 0 file at one tick a millisecond (960 ticks a quarter at
// 960,000 microseconds a quarter): what FluidSynth's player reads.
std::vector<std::uint8_t> SongAsSmf(const qv::TProject& song, double& seconds) {
  qv::TExportEventSource source(song);
  std::vector<qv::TExportEvent> events;
  std::vector<std::uint8_t> track;
  auto varlen = [&](std::uint32_t v) {
    std::uint8_t bytes[5];
    int n = 0;
    do {
      bytes[n++] = v & 0x7F;
      v >>= 7;
    } while (v);
    while (n--) track.push_back(static_cast<std::uint8_t>(bytes[n] | (n ? 0x80 : 0)));
  };
  varlen(0);
  track.insert(track.end(), {0xFF, 0x51, 0x03, 0x0E, 0xA6, 0x00});  // 960,000 us a quarter
  std::int64_t lastMs = 0;
  while (source.Pull(source.EndUs() + 1, events)) {
  }
  for (const qv::TExportEvent& e : events) {
    if (e.Kind != qv::TExportEventKind::Midi) continue;
    const std::int64_t ms = (e.TimeUs + 500) / 1000;
    varlen(static_cast<std::uint32_t>(ms - lastMs));
    lastMs = ms;
    track.insert(track.end(), e.Bytes.begin(), e.Bytes.begin() + e.Length);
  }
  varlen(0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  seconds = source.EndUs() / 1e6;
  std::vector<std::uint8_t> smf = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                   0,   0,   1,   0x03, 0xC0, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(track.size());
  smf.insert(smf.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                         static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  smf.insert(smf.end(), track.begin(), track.end());
  return smf;
}

double FluidSynthRender(const std::vector<std::uint8_t>& smf, const fs::path& out) {
  const auto start = std::chrono::steady_clock::now();
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setstr(settings, "audio.file.name", out.c_str());
  fluid_settings_setstr(settings, "audio.file.type", "wav");
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setnum(settings, "synth.sample-rate", 44100);
  fluid_settings_setint(settings, "synth.polyphony", qv::TEmbeddedSynth::kPolyphony);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_sfload(synth, qv::DefaultSoundFontPath().c_str(), 1);
  fluid_player_t* player = new_fluid_player(synth);
  fluid_player_add_mem(player, smf.data(), smf.size());
  fluid_player_play(player);
  fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth);
  while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING)
    if (fluid_file_renderer_process_block(renderer) != FLUID_OK) break;
  delete_fluid_file_renderer(renderer);
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double OurExport(const qv::TProject& song, const fs::path& out, int jobs = 0) {
  const auto start = std::chrono::steady_clock::now();
  qv::TAudioExportSettings settings;
  settings.OutPath = out.string();
  settings.Format = qv::EExportFormat::Wav16;
  settings.Jobs = jobs;
  qv::TAudioExportProgress progress;
  const qv::TAudioExportResult result = qv::ExportSongAudio(song, settings, progress);
  if (!result.Ok) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportDemoAgainstFluidSynth(benchmark::State& state) {
  const qv::TProjLoadResult loaded =
      qv::ReadProjectFile(qv::DemoProjectPath(QV_GENERATED_DIR), qv::TProject(), qv::ELoadMode::Open);
  if (!loaded.Ok()) {
    state.SkipWithError(("the demo project could not be read: " + qv::ProjectMessage(loaded.Error)).c_str());
    return;
  }
  qv::TProject song = loaded.Project->Song;
  song.RepeatCount = static_cast<int>(state.range(0));  // times through the arrangement
  double seconds = 0;
  const std::vector<std::uint8_t> smf = SongAsSmf(song, seconds);
  const fs::path dir = fs::temp_directory_path() / "quintavel_export_bench";
  fs::create_directories(dir);
  double ours = 0, fluid = 0;
  int runs = 0;
  for (auto _ : state) {
    const bool oursFirst = runs % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == oursFirst) {
        const double t = OurExport(song, dir / "ours.wav");
        if (t < 0) {
          state.SkipWithError("the export failed");
          return;
        }
        ours += t;
      } else {
        fluid += FluidSynthRender(smf, dir / "fluidsynth.wav");
      }
    }
    ++runs;
  }
  state.counters["song_s"] = seconds;
  state.counters["export_s"] = ours / runs;
  state.counters["fluidsynth_s"] = fluid / runs;
  state.counters["export_x_realtime"] = seconds * runs / ours;
  state.counters["fluidsynth_x_realtime"] = seconds * runs / fluid;
  fs::remove_all(dir);
}
BENCHMARK(BM_ExportDemoAgainstFluidSynth)
    ->Arg(qvbench::Sized(4, 1))
    ->Iterations(qvbench::Sized(6, 1))
    ->Unit(benchmark::kSecond);

// The fluidsynth program renders the MIDI file to a WAV file: its seconds, or -1.
double FluidSynthProgram(const std::vector<std::uint8_t>& smf, const fs::path& dir, int cores) {
  const fs::path mid = dir / "song.mid";
  if (!fs::exists(mid)) {
    std::FILE* f = std::fopen(mid.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(smf.data(), 1, smf.size(), f);
    std::fclose(f);
  }
  const std::string command = "fluidsynth -ni -q -r 44100 -o synth.polyphony=" +
                              std::to_string(qv::TEmbeddedSynth::kPolyphony) + " -o synth.cpu-cores=" +
                              std::to_string(cores) + " -F '" + (dir / "fluidsynth.wav").string() + "' '" +
                              qv::DefaultSoundFontPath() + "' '" + mid.string() + "' >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportByCores(benchmark::State& state) {
  qv::TProject song;
  if (state.range(0) == 0) {
    const qv::TProjLoadResult loaded =
        qv::ReadProjectFile(qv::DemoProjectPath(QV_GENERATED_DIR), qv::TProject(), qv::ELoadMode::Open);
    if (!loaded.Ok()) {
      state.SkipWithError(("the demo project could not be read: " + qv::ProjectMessage(loaded.Error)).c_str());
      return;
    }
    song = loaded.Project->Song;
    song.RepeatCount = qvbench::Sized(4, 1);
  } else {
    song = qvtest::DenseSong(qvbench::Sized(15, 1));
  }
  const int jobs = static_cast<int>(state.range(1));
  double seconds = 0;
  const std::vector<std::uint8_t> smf = SongAsSmf(song, seconds);
  const fs::path dir = fs::temp_directory_path() / "quintavel_export_cores_bench";
  fs::create_directories(dir);
  const int cores = qv::ExportJobs(jobs);
  double ours = 0, fluid = 0;
  int runs = 0;
  for (auto _ : state) {
    const double t = OurExport(song, dir / "ours.wav", jobs);
    const double f = FluidSynthProgram(smf, dir, cores);
    if (t < 0 || f < 0) {
      state.SkipWithError(t < 0 ? "the export failed" : "fluidsynth -F failed (is the fluidsynth program installed?)");
      break;
    }
    ours += t;
    fluid += f;
    ++runs;
  }
  if (runs > 0) {
    state.counters["cores"] = cores;
    state.counters["song_s"] = seconds;
    state.counters["export_s"] = ours / runs;
    state.counters["export_x_realtime"] = seconds * runs / ours;
    state.counters["fluidsynth_F_x_realtime"] = seconds * runs / fluid;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ExportByCores)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}})
    ->Iterations(qvbench::Sized(2, 1))
    ->Unit(benchmark::kSecond);

// The demo song repeated long enough that an export of it is still under way when cancelled;
// false (the benchmark skipped) when the demo cannot be read.
bool LongDemoSong(benchmark::State& state, qv::TProject& song) {
  const qv::TProjLoadResult loaded =
      qv::ReadProjectFile(qv::DemoProjectPath(QV_GENERATED_DIR), qv::TProject(), qv::ELoadMode::Open);
  if (!loaded.Ok()) {
    state.SkipWithError(("the demo project could not be read: " + qv::ProjectMessage(loaded.Error)).c_str());
    return false;
  }
  song = loaded.Project->Song;
  song.RepeatCount = 100;
  return true;
}

// How long a Cancel takes to end an export that is under way (the partial file removed):
// the goal is within 100 ms.
void BM_ExportCancel(benchmark::State& state) {
  qv::TProject song;
  if (!LongDemoSong(state, song)) return;
  const fs::path dir = fs::temp_directory_path() / "quintavel_export_cancel_bench";
  fs::create_directories(dir);
  double worstMs = 0, sumMs = 0;
  int runs = 0;
  for (auto _ : state) {
    qv::TAudioExportSettings settings;
    settings.OutPath = (dir / "song.flac").string();
    settings.Format = qv::EExportFormat::Flac;
    qv::TAudioExportJob job(song, settings);
    while (job.Progress().DoneUs.load() < 2'000'000 && !job.Done())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto asked = std::chrono::steady_clock::now();
    job.Cancel();
    while (!job.Done()) std::this_thread::yield();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    worstMs = std::max(worstMs, ms);
    sumMs += ms;
    ++runs;
  }
  state.counters["cancel_ms_mean"] = sumMs / runs;
  state.counters["cancel_ms_worst"] = worstMs;
  fs::remove_all(dir);
}
BENCHMARK(BM_ExportCancel)->Iterations(qvbench::Sized(10, 1))->Unit(benchmark::kMillisecond);

// How long a Cancel takes in each stage of an export's start (arg: the stage; 1 is the
// SoundFont's load, which cannot be cut short and is left to end by itself): the goal is within
// 200 ms at any moment. start_to_stage_ms: how long the export took to get there.
void BM_ExportCancelInStage(benchmark::State& state) {
  qv::TProject song;
  if (!LongDemoSong(state, song)) return;
  const auto stage = static_cast<qv::EExportStage>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "quintavel_export_stage_bench";
  fs::create_directories(dir);
  double worstMs = 0, sumMs = 0, reachMs = 0;
  int runs = 0;
  for (auto _ : state) {
    std::atomic<bool> reached{false};
    qv::TAudioExportSettings settings;
    settings.OutPath = (dir / "song.wav").string();
    settings.OnStage = [&](qv::EExportStage s) {
      if (s == stage) reached.store(true);
    };
    const auto start = std::chrono::steady_clock::now();
    qv::TAudioExportJob job(song, settings);
    while (!reached.load() && !job.Done()) std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    job.Cancel();
    while (!job.Done()) std::this_thread::yield();
    const auto done = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(done - asked).count();
    worstMs = std::max(worstMs, ms);
    sumMs += ms;
    reachMs += std::chrono::duration<double, std::milli>(asked - start).count();
    ++runs;
  }
  state.counters["cancel_ms_mean"] = sumMs / runs;
  state.counters["cancel_ms_worst"] = worstMs;
  state.counters["start_to_stage_ms"] = reachMs / runs;
  qv::TFxProxy::AwaitThreads(std::chrono::seconds(10));  // the loads left to end by themselves
  fs::remove_all(dir);
}
BENCHMARK(BM_ExportCancelInStage)
    ->Arg(static_cast<int>(qv::EExportStage::Start))
    ->Arg(static_cast<int>(qv::EExportStage::SoundFont))
    ->Arg(static_cast<int>(qv::EExportStage::Samples))
    ->Arg(static_cast<int>(qv::EExportStage::Render))
    ->Iterations(qvbench::Sized(10, 1))
    ->Unit(benchmark::kMillisecond);

}  // namespace
