// The cost of running an effect in its helper process: one 512-frame block at 44.1 kHz
// through shared memory and back, with a plug-in that does almost nothing (our test gain, as a
// VST 2 plug-in and as an LV2 bundle).
// cpu_percent: the program's audio thread and every helper thread together, as a share of
// one core over the audio time the blocks stand for (the goal is under 5 %).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench_quick.h"
#include "busy_cores.h"
#include "effects/io/fx_proxy.h"
#include "platform/thread_priority.h"
#include "test_effect.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFrames = 512;
constexpr double kRate = 44100;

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

// Our test gain through the helper, prepared for blocks of that size.
std::unique_ptr<qv::TFxProxy> TestEffect(benchmark::State& state, unsigned block,
                                         qv::EFxKind kind = qv::EFxKind::Vst2) {
  auto fx = qvbench::StartTestGain(state, kind);
  if (fx && !fx->Prepare(kRate, block)) {
    state.SkipWithError("the test plug-in could not be prepared");
    return nullptr;
  }
  return fx;
}

void FxRoundTrip(benchmark::State& state, qv::EFxKind kind) {
  auto fx = TestEffect(state, kFrames, kind);
  if (!fx) return;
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
BENCHMARK_CAPTURE(FxRoundTrip, vst2, qv::EFxKind::Vst2)->Iterations(qvbench::Sized(4000, 50))->UseRealTime();
BENCHMARK_CAPTURE(FxRoundTrip, lv2, qv::EFxKind::Lv2)->Iterations(qvbench::Sized(4000, 50))->UseRealTime();

// As the program runs it: 256-frame blocks paced in real time, the live path that never waits
// (a late result sends its block out dry), with every core kept busy beside it. Prints the
// round trip's CPU and the blocks that went out dry. Goal: under 5 % of a core, no dry block.
void FxRoundTripPacedUnderLoad(benchmark::State& state, qv::EFxKind kind) {
  constexpr unsigned kBlock = 256;
  auto fx = TestEffect(state, kBlock, kind);
  if (!fx) return;
  qvbench::TBusyCores load;
  std::vector<float> l(kBlock, 0.1f), r(kBlock, 0.1f), ol(kBlock), or_(kBlock);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), or_.data()};
  // This thread stands for the program's audio thread, at its priority where it is granted.
  qv::RaiseThreadPriority(qv::kAudioThreadPriority);
  state.counters["realtime_granted"] = sched_getscheduler(0) == SCHED_FIFO;
  const double helper0 = ProcessCpuNs(fx->HelperPid()), self0 = ThreadCpuNs();
  const unsigned late0 = fx->LateBlocks();
  const auto period = std::chrono::nanoseconds(static_cast<long long>(1e9 * kBlock / kRate));
  auto next = std::chrono::steady_clock::now();
  std::int64_t blocks = 0;
  for (auto _ : state) {
    next += period;
    std::this_thread::sleep_until(next);
    fx->Process(in, out, kBlock);
    ++blocks;
  }
  load.Stop();
  const double cpuNs = (ProcessCpuNs(fx->HelperPid()) - helper0) + (ThreadCpuNs() - self0);
  // Back to normal: the benchmarks after this one run on this thread.
  sched_param normal{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
  state.counters["cpu_percent"] = 100.0 * cpuNs / (double(blocks) * kBlock / kRate * 1e9);
  state.counters["dry_blocks"] = fx->LateBlocks() - late0;
  state.counters["busy_threads"] = static_cast<double>(load.Count());
}
BENCHMARK_CAPTURE(FxRoundTripPacedUnderLoad, vst2, qv::EFxKind::Vst2)
    ->Iterations(qvbench::Sized(5000, 50))
    ->UseRealTime();
BENCHMARK_CAPTURE(FxRoundTripPacedUnderLoad, lv2, qv::EFxKind::Lv2)
    ->Iterations(qvbench::Sized(5000, 50))
    ->UseRealTime();

}  // namespace
