// Save and load of a full song (every cell used).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench_quick.h"
#include "project/project_loader.h"
#include "project/project_writer.h"
#include "song/note_names.h"

namespace {

// Times saving and loading one densely filled song through a temporary file. Both benchmarks build
// the same song and remove their file at the end, so neither relies on what the other left behind.
qv::TProject FullSong() {
  qv::TProject song;
  for (int i = 0; i < qv::kCells; ++i) {
    const int t = qv::CellTrack(i);
    if (qv::IsNoteTrack(t)) {
      // Notes run from 36 to 95 and then wrap: cell 59 gets 95, cell 60 gets 36 again.
      const int note = 36 + i % 60;
      song.Grid[i] = qv::TCell{qv::clNote, std::to_string(note), qv::NoteName(note)};
    } else {
      song.Grid[i].Color = qv::clBeat;
    }
  }
  return song;
}

// The process id in the name keeps two benchmark processes running at once from sharing a file.
std::filesystem::path BenchFile() {
  return std::filesystem::temp_directory_path() / ("quintavel-bench-" + std::to_string(getpid()) + ".qvy");
}

void BM_SaveProjectFile(benchmark::State& state) {
  const qv::TProject song = FullSong();
  const auto file = BenchFile();
  for (auto _ : state) {
    auto saved = qv::SaveProjectFile(file, song, qv::TProjDeviceLines(), {false, {}});
    benchmark::DoNotOptimize(saved);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveProjectFile)->Iterations(qvbench::Sized(1000, 10))->Unit(benchmark::kMicrosecond);

void BM_ReadProjectFile(benchmark::State& state) {
  const qv::TProject song = FullSong();
  const auto file = BenchFile();
  // Written before the timed loop, so the figure holds the load alone.
  qv::SaveProjectFile(file, song, qv::TProjDeviceLines(), {false, {}});
  const qv::TProject current;
  for (auto _ : state) {
    auto loaded = qv::ReadProjectFile(file, current, qv::ELoadMode::Open);
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadProjectFile)->Iterations(qvbench::Sized(1000, 10))->Unit(benchmark::kMicrosecond);

}  // namespace
