// A stream's start and the program at rest.
//
// BM_StreamStartToTenthCallback: the program's output stream started on a fresh null sink, idle
// (its server holds a new stream back a while) or already playing another stream, beside a bare
// asynchronous client started the same way on a sink of its own. Printed: the seconds from the
// start to the tenth callback of each (goal: at most 0.3 s on a playing sink) and to the moment
// the program's stream plays (Play waits for it).
//
// BM_IdleCpu: the real program started with nothing to play, on the offscreen platform; its
// processor time over 60 s once it has settled, in percent of one core (goal: at most 1 %),
// side by side with a bare client's with a stream open and a bare Qt window's over the same
// minute. The program's threads are printed each with its share.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "bench_clock.h"
#include "../tests/support/jack_server.h"
#include "project/prop_file.h"
#include "audio/io/audio_engine.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "child_env.h"
#include "reference_stream.h"

namespace {

using Clock = std::chrono::steady_clock;


// Waits until done() or seconds pass; the seconds it took, -1 when it did not come.
template <class F>
double Until(F done, double seconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (qvbench::SecondsSince(start) > seconds) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return qvbench::SecondsSince(start);
}

void BM_StreamStartToTenthCallback(benchmark::State& state) {
  const bool sinkPlays = state.range(0) != 0;
  for (auto _ : state) {
    const qvtest::NullSink sink, referenceSink;
    if (!qvbench::SinkReady(state, sink) || !referenceSink.Loaded()) return;
    qv::ReprobeAudioDevices();
    // Another stream on each sink keeps it playing, as a desktop's sound does.
    std::optional<qvbench::TBareAsyncStream> busyProgramSink, busyReferenceSink;
    if (sinkPlays) {
      busyProgramSink.emplace();
      busyReferenceSink.emplace();
      if (!busyProgramSink->Open(sink.Description()) ||
          !busyReferenceSink->Open(referenceSink.Description())) {
        state.SkipWithError("the sinks' other streams could not be opened");
        return;
      }
      Until(
          [&] {
            return busyProgramSink->Count().Callbacks() > 20 && busyReferenceSink->Count().Callbacks() > 20;
          },
          5);
    }
    qv::TEmbeddedSynth synth("");
    qv::TAudioEngine engine(synth);
    const auto start = Clock::now();
    if (const std::string error = qv::EngineErrorText(engine.Start(sink.Description())); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double opened = qvbench::SecondsSince(start);
    const double tenth = Until([&] { return engine.Callbacks() >= 10; }, 5);
    const double flowing = Until([&] { return engine.Flowing(); }, 5);
    const double programFlowing = flowing < 0 ? -1 : qvbench::SecondsSince(start);
    const auto stop = Clock::now();
    engine.Stop();
    state.counters["program_stop_s"] = qvbench::SecondsSince(stop);

    qvbench::TBareAsyncStream reference;
    if (!reference.Open(referenceSink.Description())) {
      state.SkipWithError("the reference stream could not be opened");
      return;
    }
    Until([&] { return reference.Count().TenthCallbackSeconds() > 0; }, 5);
    state.counters["program_open_s"] = opened;
    state.counters["program_tenth_callback_s"] = tenth < 0 ? -1 : opened + tenth;
    state.counters["program_plays_after_s"] = programFlowing;
    state.counters["reference_tenth_callback_s"] = reference.Count().TenthCallbackSeconds();
  }
}
BENCHMARK(BM_StreamStartToTenthCallback)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("sink_plays")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Processor time in seconds (user and system) from a /proc stat file of a process or thread;
// name gets the name in its brackets.
double StatCpuSeconds(const std::string& path, std::string* name = nullptr) {
  std::ifstream stat(path);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (close == std::string::npos || open == std::string::npos) return -1;
  if (name) *name = text.substr(open + 1, close - open - 1);
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (fields.size() < 13) return -1;  // utime and stime are fields 14 and 15 of the line
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds(pid_t pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

// Each thread's processor time, by its id, with its name.
std::map<long, std::pair<std::string, double>> ThreadCpuSeconds(pid_t pid) {
  std::map<long, std::pair<std::string, double>> out;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::string name;
    const double seconds = StatCpuSeconds((task.path() / "stat").string(), &name);
    if (seconds >= 0) out[std::atol(task.path().filename().c_str())] = {name, seconds};
  }
  return out;
}

double OwnCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

pid_t Spawn(const char* program, qvbench::TChildEnv& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.Envp());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// server:1 the null sinks' PulseAudio server; server:0 none (PulseAudio's socket and JACK's server
// name lead nowhere: a bare machine's sound, where the server watch waits); server:2 a jackd of
// the benchmark's own on its dummy driver and no PulseAudio (a JACK desktop); server:3 the same
// jackd killed once the program settled (the watch waits for it). midi_log:1 with
// QUINTAVEL_MIDI_LOG set.
void BM_IdleCpu(benchmark::State& state) {
  const int seconds = qvbench::Sized(60, 2);
  const bool server = state.range(0) == 1, midiLog = state.range(1) != 0;
  const bool jack = state.range(0) >= 2, jackAway = state.range(0) == 3;
  for (auto _ : state) {
    std::optional<qvtest::JackServer> jackd;
    if (jack) {
      jackd.emplace();
      if (!jackd->Ready()) {
        state.SkipWithError("jackd with the dummy driver did not start");
        return;
      }
    }
    const qvtest::NullSink sink, bareSink;
    if (!qvbench::SinkReady(state, sink) || !bareSink.Loaded()) return;
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qv-idle-" + std::to_string(getpid()));
    const std::filesystem::path props = home / "config" / "MWRegistration" / "Quintavel4Properties";
    std::filesystem::create_directories(props.parent_path());
    qv::SavePropFile(props, qv::DefaultPropLines());
    std::vector<std::string> own = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(), "QT_QPA_PLATFORM=offscreen"};
    if (!server) own.push_back("PULSE_SERVER=unix:" + (home / "no-server").string());
    if (!server && !jack) own.push_back("JACK_DEFAULT_SERVER=qv-idle-none-" + std::to_string(getpid()));
    if (midiLog) own.push_back("QUINTAVEL_MIDI_LOG=" + (home / "midi.log").string());
    qvbench::TChildEnv env(std::move(own));
    const pid_t pid = Spawn(QV_PROGRAM, env);
    const pid_t window = Spawn(QV_BARE_WINDOW, env);
    if (pid < 0 || window < 0) {
      End(pid);
      End(window);
      state.SkipWithError("the program or the bare window could not be started");
      return;
    }
    // The bare client in this process, silence on a sink of its own, over the same minute.
    qvbench::TBareAsyncStream bare;
    const bool bareOpen = bare.Open(bareSink.Description());
    // The program's start, the synthesiser's tails and the rest of its stream.
    std::this_thread::sleep_for(std::chrono::seconds(qvbench::Sized(10, 5)));
    if (jackAway) {
      jackd->Kill(SIGKILL);
      std::this_thread::sleep_for(std::chrono::seconds(2));  // the loss told and handled
    }
    const double before = ProcessCpuSeconds(pid), windowBefore = ProcessCpuSeconds(window);
    const auto threadsBefore = ThreadCpuSeconds(pid);
    const double ownBefore = OwnCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double span = qvbench::SecondsSince(t0);
    const double program = (ProcessCpuSeconds(pid) - before) / span;
    const double reference = (OwnCpuSeconds() - ownBefore) / span;
    const double bareWindow = (ProcessCpuSeconds(window) - windowBefore) / span;
    std::fprintf(stderr, "the program's threads at rest (percent of a core over %.0f s):\n", span);
    int busyThreads = 0;
    for (const auto& [tid, named] : ThreadCpuSeconds(pid)) {
      const auto was = threadsBefore.find(tid);
      const double share = 100 * (named.second - (was == threadsBefore.end() ? 0 : was->second.second)) / span;
      if (share >= 0.01) {
        std::fprintf(stderr, "  %-16s %.2f %%\n", named.first.c_str(), share);
        ++busyThreads;
      }
    }
    End(pid);
    End(window);
    jackd.reset();
    if (jack) ::unsetenv("JACK_DEFAULT_SERVER");
    std::filesystem::remove_all(home);
    state.counters["program_idle_cpu_percent"] = before < 0 ? -1 : 100 * program;
    state.counters["program_threads_over_0.01_percent"] = busyThreads;
    state.counters["bare_client_cpu_percent"] = bareOpen ? 100 * reference : -1;
    state.counters["bare_window_cpu_percent"] = windowBefore < 0 ? -1 : 100 * bareWindow;
  }
}
BENCHMARK(BM_IdleCpu)
    ->ArgNames({"server", "midi_log"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
