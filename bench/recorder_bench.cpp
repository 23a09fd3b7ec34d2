// The recording writer's rate conversion: one second of stereo capture per iteration, so the
// time per iteration is the share of one core that the writer thread needs to keep up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/resampler.h"

namespace {

void BM_ResampleOneSecond(benchmark::State& state) {
  const auto in = static_cast<unsigned>(state.range(0));
  const auto out = static_cast<unsigned>(state.range(1));
  std::vector<float> block(2 * 1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(std::sin(0.01 * i));
  std::vector<float> produced;
  produced.reserve(4 * block.size() * (out / in + 1));
  qv::TResampler rs(2, in, out);
  for (auto _ : state) {
    for (unsigned done = 0; done < in; done += 1024) {
      produced.clear();
      rs.Process(block.data(), 1024, produced);
      benchmark::DoNotOptimize(produced.data());
    }
  }
  state.SetLabel(std::to_string(in) + " -> " + std::to_string(out) + " Hz");
}
BENCHMARK(BM_ResampleOneSecond)
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({16000, 11025})
    ->Args({48000, 192000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
