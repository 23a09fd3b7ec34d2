// The cost of running an effect in its helper process: one 512-frame block at 44.1 kHz
// through shared memory and back, with a plug-in that does almost nothing (our test gain).
// cpu_percent: the program's audio thread and every helper thread together, as a share of
// one core over the audio time the blocks stand for (the goal is under 5 %).
#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_quick.h"
#include "effects/io/fx_proxy.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFrames = 512;
constexpr double kRate = 44100;

fs::path BuildDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

// Nanoseconds on a CPU, summed over the threads of a process.
double ProcessCpuNs(int pid) {
  double ns = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double run = 0;
    if (in >> run) ns += run;
  }
  return ns;
}

double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

void FxRoundTrip(benchmark::State& state) {
  const fs::path build = BuildDir();
  std::string error;
  auto fx = qv::TFxProxy::Start((build / "tests/fxplugins/fx_gain.so").string(), qv::EFxKind::Vst2, error,
                                (build / "quintavel-fxhost").string());
  if (!fx || !fx->Prepare(kRate, kFrames)) {
    state.SkipWithError(("no helper or test plug-in: build them first. " + error).c_str());
    return;
  }
  fx->SetWaitForResults(true);
  std::vector<float> l(kFrames, 0.1f), r(kFrames, 0.1f), ol(kFrames), or_(kFrames);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), or_.data()};
  for (int i = 0; i < 20; ++i) fx->Process(in, out, kFrames);
  const double helper0 = ProcessCpuNs(fx->HelperPid()), self0 = ThreadCpuNs();
  for (auto _ : state) {
    fx->Process(in, out, kFrames);
    benchmark::DoNotOptimize(ol.data());
  }
  const double cpuNs = (ProcessCpuNs(fx->HelperPid()) - helper0) + (ThreadCpuNs() - self0);
  const double audioNs = double(state.iterations()) * kFrames / kRate * 1e9;
  state.counters["cpu_percent"] = 100.0 * cpuNs / audioNs;
  state.counters["latency_frames"] = fx->Latency();
}
BENCHMARK(FxRoundTrip)->Iterations(qvbench::Sized(4000, 50))->UseRealTime();

}  // namespace
