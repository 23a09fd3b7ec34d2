// Start-up to the window shown: the real program, from its exec to the first paint of its main
// window, beside a bare Qt window started the same way in the same run, alternately. The program
// finds an existing properties file (no first-run questions) in a folder of the benchmark's own.
// Printed: the medians and their ratio (goal: at most 3), and the window thread's processor time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/prop_file.h"
#include "bench_quick.h"
#include "child_env.h"
#include "platform/folders.h"

namespace {

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct TShown {
  double ms;     // from the spawn to the first paint
  double cpuMs;  // the window's thread's own work until then
};

// From the line "shown <ns> cpu <ns>" the child prints at its first paint.
std::optional<TShown> TimeToShown(const std::string& program, const std::vector<std::string>& extraEnv,
                                  const std::vector<std::string>& args = {}) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  qvbench::TChildEnv env(extraEnv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const std::int64_t start = Now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.Envp());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  FILE* in = fdopen(out[0], "r");
  std::optional<TShown> ms;
  char line[256];
  while (in && std::fgets(line, sizeof line, in)) {
    long long shown = 0, cpu = 0;
    if (std::sscanf(line, "shown %lld cpu %lld", &shown, &cpu) == 2) {
      ms = TShown{static_cast<double>(shown - start) / 1e6, static_cast<double>(cpu) / 1e6};
      break;
    }
  }
  if (in) std::fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartupToWindowShown(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("qv-startup-" + std::to_string(getpid()));
  const std::filesystem::path props = home / "config" / "MWRegistration" / "Quintavel4Properties";
  std::filesystem::create_directories(props.parent_path());
  qv::SavePropFile(props, qv::DefaultPropLines());
  // On an X display when there is one (as a user starts it), else on the offscreen platform.
  const char* display = std::getenv("DISPLAY");
  const std::string platform = std::string("QT_QPA_PLATFORM=") + (display && *display ? "xcb" : "offscreen");
  std::vector<std::string> env = {"QUINTAVEL_QUIT_WHEN_SHOWN=1", "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(), platform};
  const int runs = qvbench::Sized(10, 2);
  std::vector<double> program, bare, programCpu, bareCpu;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      const std::optional<TShown> b = TimeToShown(QV_BARE_WINDOW, {platform});
      const std::optional<TShown> p = TimeToShown(QV_PROGRAM, env);
      if (!b || !p) {
        state.SkipWithError("a window was not shown (is the program built?)");
        break;
      }
      bare.push_back(b->ms);
      program.push_back(p->ms);
      bareCpu.push_back(b->cpuMs);
      programCpu.push_back(p->cpuMs);
    }
  }
  std::filesystem::remove_all(home);
  if (program.empty()) return;
  state.counters["program_median_ms"] = Median(program);
  state.counters["bare_qt_median_ms"] = Median(bare);
  state.counters["ratio"] = Median(program) / std::max(1e-9, Median(bare));
  state.counters["program_max_ms"] = *std::max_element(program.begin(), program.end());
  // The window's thread's processor time to the first paint: less of the machine's noise.
  state.counters["program_cpu_ms"] = Median(programCpu);
  state.counters["bare_qt_cpu_ms"] = Median(bareCpu);
  state.SetLabel(platform.substr(16));
}

// The same start with the demo project on the command line, to the moment the window names it
// (the project read and shown), beside the start without one, alternately.
void BM_StartupWithAProject(benchmark::State& state) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("qv-startup-project-" + std::to_string(getpid()));
  const std::filesystem::path props = home / "config" / "MWRegistration" / "Quintavel4Properties";
  std::filesystem::create_directories(props.parent_path());
  qv::SavePropFile(props, qv::DefaultPropLines());
  const std::string demo = std::string(QV_GENERATED_DIR) + "/QuintavelDemo/QuintavelDemo13.qvy";
  const char* display = std::getenv("DISPLAY");
  const std::string platform = std::string("QT_QPA_PLATFORM=") + (display && *display ? "xcb" : "offscreen");
  const std::vector<std::string> base = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                         "XDG_DATA_HOME=" + (home / "data").string(), platform};
  std::vector<std::string> plainEnv = base, projectEnv = base;
  plainEnv.push_back("QUINTAVEL_QUIT_WHEN_SHOWN=1");
  projectEnv.push_back("QUINTAVEL_QUIT_WHEN_SHOWN=project");
  const int runs = qvbench::Sized(6, 2);
  std::vector<double> plain, project;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      const std::optional<TShown> a = TimeToShown(QV_PROGRAM, plainEnv);
      const std::optional<TShown> b = TimeToShown(QV_PROGRAM, projectEnv, {demo});
      if (!a || !b) {
        state.SkipWithError("a window was not shown (is the program built?)");
        break;
      }
      plain.push_back(a->ms);
      project.push_back(b->ms);
    }
  }
  std::filesystem::remove_all(home);
  if (project.empty()) return;
  state.counters["with_project_median_ms"] = Median(project);
  state.counters["without_median_ms"] = Median(plain);
  state.counters["ratio"] = Median(project) / std::max(1e-9, Median(plain));
  state.counters["with_project_max_ms"] = *std::max_element(project.begin(), project.end());
}

}  // namespace

BENCHMARK(BM_StartupToWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWithAProject)->Iterations(1)->Unit(benchmark::kMillisecond);
