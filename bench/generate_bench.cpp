// One full-song Create: all twelve tracks generated from their settings.
#include <benchmark/benchmark.h>

#include "edit/cast.h"
#include "generate/randomize.h"
#include "generate/track_builders.h"

namespace {

void BM_CreateWholeSong(benchmark::State& state) {
  qv::TProject project;
  for (int t = 1; t <= 4; ++t) project.Note(t).Sequence = 5;  // eight drawn boxes: the most work
  project.Note(1).CastMode = qv::kWholeCast;
  // The fixed seed makes the series of draws repeat from run to run. The generator and project
  // outlive the loop, so each pass draws on from the last and writes over its song.
  qv::TMtRandom rng(1);
  for (auto _ : state) {
    for (int track = 1; track <= qv::kTracks; ++track) qv::Create(project, track, rng);
    benchmark::DoNotOptimize(project.Grid.Cells.data());
  }
}
BENCHMARK(BM_CreateWholeSong)->Unit(benchmark::kMicrosecond);

void BM_ChordAndBassFromMelody(benchmark::State& state) {
  qv::TProject project;
  qv::TMtRandom rng(2);
  // Track 1 is created once, ahead of the timed loop, so its cost stays out of the figure.
  qv::Create(project, 1, rng);
  for (auto _ : state) {
    qv::CreateChordTrack(project, false, rng);
    qv::CreateBassTrack(project, false, rng);
    benchmark::DoNotOptimize(project.Grid.Cells.data());
  }
}
BENCHMARK(BM_ChordAndBassFromMelody)->Unit(benchmark::kMicrosecond);

}  // namespace
