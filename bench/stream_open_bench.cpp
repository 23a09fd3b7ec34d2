// Opening a long audio file on track 0: 60 minutes of stereo at 44.1 kHz, as WAV, MP3 and WMA,
// and as MP3 at 22.05 kHz. Printed: the time to the first rendered block, the time until the
// frame count is known, the memory the open file adds, and the reader thread's CPU per second of
// audio; beside them the same file's whole decode by the ffmpeg command to /dev/null, timed in
// the same run; then ten seeks, each beside the ffmpeg command's start at the same place.
//
// BM_OpenWhilePlaying: the engine plays on a null sink of its own while the MP3 is opened and
// played on track 0 ten times, a second apart; the output callbacks that came late during those
// ten seconds, beside ten seconds of the same stream before them (goal: no more).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "bench_clock.h"
#include "../tests/audio/null_sink.h"
#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "bench_quick.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceRate = 44100;


double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double ProcessCpu() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double ThreadCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A WAV of minutes of a 440 Hz tone, written in slices so the bench holds little of it.
bool WriteWav(const std::filesystem::path& path, int minutes) {
  SF_INFO info{};
  info.samplerate = kSliceRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> slice(2 * kSliceRate);
  for (int s = 0; s < minutes * 60; ++s) {
    for (int i = 0; i < kSliceRate; ++i)
      slice[2 * i] = slice[2 * i + 1] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kSliceRate));
    sf_writef_float(f, slice.data(), kSliceRate);
  }
  sf_close(f);
  return true;
}

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// The whole file decoded by the ffmpeg command, in seconds; -1 without it.
double FfmpegDecode(const std::filesystem::path& path) {
  if (!HaveFfmpeg()) return -1;
  const auto start = Clock::now();
  const std::string command = "ffmpeg -nostdin -v quiet -i '" + path.string() + "' -f null - >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? qvbench::SecondsSince(start) : -1;
}

// Ten seeks all over the file, forward and back, once it is counted: the time from the seek to
// its first frame, beside the ffmpeg command's start at the same place (its process start too).
void Seeks(qv::TAudioStream& stream, const std::filesystem::path& path) {
  const double seconds = static_cast<double>(stream.FileFrames()) / stream.FileRate();
  const double at[] = {0.95, 0.1, 0.5, 0.99, 0.3, 0.7, 0.02, 0.85, 0.6, 0.4};
  std::vector<float> l(512), r(512);
  std::printf("%s seeks, s into the file: ours to the first frame | ffmpeg -ss\n", path.filename().c_str());
  for (const double f : at) {
    const std::int64_t frame =
        stream.StreamFrameOf(static_cast<std::int64_t>(f * seconds * stream.FileRate()));
    const auto start = Clock::now();
    stream.Restart(frame);
    while (stream.Fetch(frame, l.data(), r.data(), 512, false).frames == 0 && qvbench::SecondsSince(start) < 30)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ours = qvbench::SecondsSince(start);
    double theirs = -1;
    if (HaveFfmpeg()) {
      const auto t = Clock::now();
      const std::string command = "ffmpeg -nostdin -v quiet -ss " + std::to_string(f * seconds) + " -i '" +
                                  path.string() + "' -t 0.01 -f null - >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) theirs = qvbench::SecondsSince(t);
    }
    std::printf("  %7.1f s: %6.1f ms | %6.1f ms\n", f * seconds, 1000 * ours, 1000 * theirs);
  }
}

void Measure(benchmark::State& state, const std::filesystem::path& path) {
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  engine.PrepareOffline(512);
  std::vector<float> out(2 * 512);
  const double before = ResidentMb();
  const auto start = Clock::now();
  std::shared_ptr<qv::TAudioStream> stream;
  if (const std::string error = qv::AudioFileReason(qv::TAudioStream::Open(path.string(), kSliceRate, stream)); !error.empty()) {
    state.SkipWithError(("the file could not be opened: " + error).c_str());
    return;
  }
  qv::TFilePlayer& player = engine.Track0().Player(0);
  player.SetFile(stream);
  engine.Track0().SetSwitch(0, true);
  player.Play();
  engine.RenderOffline(out.data(), 512);
  const double firstBlock = qvbench::SecondsSince(start);
  while (stream->FileFrames() < 0 && qvbench::SecondsSince(start) < 600) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double counted = qvbench::SecondsSince(start);
  // The reader's CPU: the process's less this thread's while the render pulls the audio.
  const double audioSeconds = qvbench::Sized(60, 5);
  const double process0 = ProcessCpu(), thread0 = ThreadCpu();
  for (int i = 0; i < audioSeconds * kSliceRate / 512; ++i) engine.RenderOffline(out.data(), 512);
  const double readerCpu = (ProcessCpu() - process0) - (ThreadCpu() - thread0);
  state.counters["first_block_ms"] = 1000 * firstBlock;
  state.counters["count_known_ms"] = 1000 * counted;
  state.counters["rss_added_mb"] = ResidentMb() - before;
  state.counters["reader_cpu_ms_per_audio_s"] = 1000 * readerCpu / audioSeconds;
  state.counters["file_frames"] = static_cast<double>(stream->FileFrames());
  player.SetFile(nullptr);
  engine.CollectReleased();
  state.counters["ffmpeg_whole_decode_ms"] = 1000 * FfmpegDecode(path);
  Seeks(*stream, path);
}

bool MakeLongMp3(const std::filesystem::path& dir, int minutes, std::filesystem::path& mp3) {
  const auto wav = dir / "long.wav";
  mp3 = dir / "long.mp3";
  bool made = WriteWav(wav, minutes) && HaveFfmpeg() &&
              std::system(("ffmpeg -nostdin -v quiet -y -i '" + wav.string() + "' -codec:a libmp3lame -q:a 9 '" +
                           mp3.string() + "'")
                              .c_str()) == 0;
  std::filesystem::remove(wav);
  return made;
}

void BM_OpenWhilePlaying(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-open-play-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path mp3;
  const bool made = MakeLongMp3(dir, qvbench::Sized(20, 1), mp3);
  const int opens = qvbench::Sized(10, 2);
  for (auto _ : state) {
    const qvtest::NullSink sink;
    if (!made || !sink.Loaded()) {
      state.SkipWithError("needs the ffmpeg command and a PulseAudio server (source scripts/sound-server.sh)");
      break;
    }
    qv::TEmbeddedSynth synth("");
    qv::TAudioEngine engine(synth);
    if (const std::string error = qv::EngineErrorText(engine.Start(sink.Description())); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the stream's start
    const auto late0 = engine.LateCallbacks();
    std::this_thread::sleep_for(std::chrono::seconds(opens));
    const auto late1 = engine.LateCallbacks();
    double longestOpen = 0;
    qv::TFilePlayer& player = engine.Track0().Player(0);
    engine.Track0().SetSwitch(0, true);
    for (int k = 0; k < opens; ++k) {
      const auto start = Clock::now();
      std::shared_ptr<qv::TAudioStream> stream;
      if (qv::TAudioStream::Open(mp3.string(), kSliceRate, stream)) break;
      player.SetFile(stream);
      player.Play();
      longestOpen = std::max(longestOpen, qvbench::SecondsSince(start));
      std::this_thread::sleep_for(std::chrono::seconds(1) - (Clock::now() - start));
      engine.CollectReleased();
    }
    const auto late2 = engine.LateCallbacks();
    player.SetFile(nullptr);
    engine.Stop();
    engine.CollectReleased();
    state.counters["late_callbacks_idle"] = static_cast<double>(late1 - late0);
    state.counters["late_callbacks_opening"] = static_cast<double>(late2 - late1);
    state.counters["longest_open_ms"] = 1000 * longestOpen;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenWhilePlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

// The long file in each format that is counted and seeks by an index of its own: WAV (none
// needed), MP3 at 44.1 kHz, WMA, and MP3 at 22.05 kHz (MPEG-2, of other frames).
void BM_OpenLongFile(benchmark::State& state) {
  struct Kind {
    const char* label;
    const char* name;
    const char* encode;  // the ffmpeg command's options; null: the WAV itself
  } const kinds[] = {
      {"WAV", "long.wav", nullptr},
      {"MP3", "long.mp3", "-codec:a libmp3lame -q:a 9"},
      {"WMA", "long.wma", "-codec:a wmav2 -b:a 128k"},
      {"MP3 22.05 kHz", "long22.mp3", "-ar 22050 -codec:a libmp3lame -q:a 9"},
  };
  const Kind& kind = kinds[state.range(0)];
  const int minutes = qvbench::Sized(60, 1);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-stream-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "long.wav", file = dir / kind.name;
  bool made = WriteWav(wav, minutes);
  if (made && kind.encode) {
    // The ffmpeg command encodes at its fastest; without it there is no such file to open.
    made = HaveFfmpeg() && std::system(("ffmpeg -nostdin -v quiet -i '" + wav.string() + "' " + kind.encode + " '" +
                                        file.string() + "'")
                                           .c_str()) == 0;
    std::filesystem::remove(wav);
  }
  for (auto _ : state) {
    if (!made) {
      state.SkipWithError("the test file could not be made (it needs the ffmpeg command)");
      break;
    }
    Measure(state, file);
  }
  std::filesystem::remove_all(dir);
  state.SetLabel(std::string(kind.label) + ", " + std::to_string(minutes) + " min");
}
BENCHMARK(BM_OpenLongFile)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
