// The real program with a JACK MIDI output chosen in its properties (first run with the server
// going: the port is connected), started again while jackd (the test's own, dummy driver) stands
// still (SIGSTOP): its window comes up, and a session's end (SIGTERM) ends it at once, with its
// JACK port still opening. Both waited for the server before: the window as long as the stop,
// the end for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "project/prop_file.h"
#include "jack_peers.h"
#include "jack_server.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"
#include "missing_resource.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

template <class F>
bool WaitFor(F condition, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Far below a wait for the server (as long as the stop, here the whole test) and far above the
// program's promise (up and ended within two seconds each): a loaded machine stretches both.
constexpr double kHeld = 15.0;

TEST(JackProgram, StartsAndEndsWhileJackStandsStill) {
#ifndef QV_PROGRAM
  GTEST_SKIP() << "the program is not built beside the tests";
#else
  if (!fs::exists(QV_PROGRAM)) GTEST_SKIP() << "the program is not built beside the tests";
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
  // The sound goes to PulseAudio, as on most desktops: JACK only carries the MIDI here.
  if (std::system("pactl info >/dev/null 2>&1") != 0) QV_SKIP_MISSING("no PulseAudio server answers");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  qvtest::MidiDump peer("QvProgramPeer");
  int device = -1;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> names = qv::TMidiOutputs(qv::TMidiApi::System).Names();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == "QvProgramPeer:input") device = static_cast<int>(i);
    return device > 0;
  }, 20s));

  qvtest::TempDir root;
  const fs::path config = root / "config", data = root / "data", tmp = root / "tmp";
  for (const auto& d : {config, data, tmp}) fs::create_directories(d);
  fs::create_directories(config / "MWRegistration");
  qv::TPropSettings settings = qv::ReadPropSettings(qv::DefaultPropLines());
  settings.MidiOut = device;
  ASSERT_TRUE(qv::SavePropFile(config / "MWRegistration" / "Quintavel4Properties", qv::BuildPropLines(settings)));

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("XDG_CONFIG_HOME=", 0) && kv.rfind("XDG_DATA_HOME=", 0) && kv.rfind("TMPDIR=", 0) &&
        kv.rfind("QT_QPA_PLATFORM=", 0) && kv.rfind("QUINTAVEL_TRACE_START=", 0))
      env.push_back(kv);
  }
  for (const std::string& kv : {"XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string(),
                                "TMPDIR=" + tmp.string(), std::string("QT_QPA_PLATFORM=offscreen"),
                                std::string("QUINTAVEL_TRACE_START=1")})
    env.push_back(kv);
  std::vector<char*> envp;
  for (auto& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);
  const fs::path trace = root / "trace.txt";
  std::string program = QV_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  const auto launch = [&] {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  // The start's trace names each step; "show" is the window's.
  const auto shown = [&] {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
      if (line.size() > 5 && line.compare(line.size() - 5, 5, " show") == 0) return true;
    return false;
  };
  // SIGTERM, and the seconds it took to end the program (a program that did not end is killed).
  const auto terminate = [&](pid_t pid, int& status) {
    const auto end = Clock::now();
    ::kill(pid, SIGTERM);
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                               std::chrono::seconds(static_cast<int>(kHeld)));
    const double took = Since(end);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    return ended ? took : -1.0;
  };

  // With the server going, the program's port is connected to the chosen peer: the properties
  // name the JACK port.
  {
    const pid_t pid = launch();
    qvtest::ServerClock clock;
    ASSERT_TRUE(clock.Ready());
    EXPECT_TRUE(WaitFor([&] { return clock.Has("^QvProgramPeer:input$", false, true); }, 30s))
        << "the program did not connect to the JACK port its properties name";
    int status = 0;
    EXPECT_GE(terminate(pid, status), 0);
  }

  server.Signal(SIGSTOP);
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  const pid_t pid = launch();
  const bool up = WaitFor(shown, std::chrono::seconds(static_cast<int>(kHeld)));
  const double upAfter = Since(start);
  std::this_thread::sleep_for(500ms);  // the window's first ticks: the properties applied, the port opening
  int status = 0;
  const double endedAfter = terminate(pid, status);
  server.Signal(SIGCONT);
  std::printf("jackd stopped: the program's window was up %.2f s after its start, SIGTERM ended it in %.2f s\n",
              upAfter, endedAfter);
  EXPECT_TRUE(up) << "no window within " << kHeld << " s";
  EXPECT_GE(endedAfter, 0) << "SIGTERM did not end the program within " << kHeld << " s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

}  // namespace
