// The benchmarks' main: one QApplication for the window benchmarks, made before they run and
// ended before the program's static objects, which Qt's own globals must outlive. A benchmark
// that ends with an error makes the program exit 1.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_quick.h"

namespace {

class TErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) ++errors;
    ConsoleReporter::ReportRuns(runs);
  }
  int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("QUINTAVEL_MODULE_DIR", QV_MODULE_DIR, 0);  // the build's modules, from bench/
  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=0.001";
  if (qvbench::QuickRun()) args.insert(args.begin() + 1, minTime.data());
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());
  if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data())) return 1;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  TErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.errors == 0 ? 0 : 1;
}
