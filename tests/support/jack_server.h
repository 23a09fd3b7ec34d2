#pragma once
// A JACK server on the dummy driver, private to the test process: its name is set as the default
// server for every client the test opens. Ready() tells whether it came up.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qvtest {

using namespace std::chrono_literals;

class JackServer {
 public:
  // The rate and period: the tests' own (a long period gives a loaded machine room), or one
  // a benchmark measures at.
  explicit JackServer(int rate = 44100, int period = 1024) : rate_(rate), period_(period) {
    name_ = "quintavel-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    // Realtime first: a client that misses its cycle loses that cycle's MIDI (an xrun drops the
    // graph's buffers), and on a loaded machine clients without realtime scheduling miss cycles.
    // Where realtime is not allowed the server runs without it.
    if (StartEitherWay()) return;
    // JACK's registry holds eight servers for the whole machine; the test processes killed
    // before their servers' end keep theirs. Freed, the start is tried once more.
    if (ReclaimDeadTestServers()) StartEitherWay();
  }
  ~JackServer() { Stop(); }
  bool Ready() const { return ready_; }

  // Ends the server with that signal (its clients see it go), and waits until it has gone.
  void Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ready_ = false;
  }
  // Sends it a signal and goes on: SIGSTOP stalls it (its clients' calls wait), SIGCONT frees it.
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Starts it again by the same name, as it started first; true once a client can list its ports.
  bool Restart() {
    Stop();
    return Start(realtime_);
  }

 private:
  bool StartEitherWay() {
    realtime_ = true;
    if (Start(true)) return true;
    Stop();
    realtime_ = false;
    return Start(false);
  }

  // The registry entries of test servers whose process has gone: a server of the same name,
  // started and ended at once, frees each. True when there were any.
  static bool ReclaimDeadTestServers() {
    const std::string prefix = "jack_quintavel-test-";
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(prefix, 0) != 0) continue;
      const std::string pid = file.substr(prefix.size(), file.find('_', prefix.size()) - prefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (::kill(std::stoi(pid), 0) == 0 || errno != ESRCH) continue;
      names.insert("quintavel-test-" + pid);
    }
    for (const std::string& n : names)
      std::system(("jackd -n " + n + " -r -d dummy >/dev/null 2>&1 & p=$!; for i in $(seq 50); do jack_lsp -s " + n +
                   " >/dev/null 2>&1 && break; sleep 0.1; done; kill $p; wait $p")
                      .c_str());
    return !names.empty();
  }

  bool Start(bool realtime) {
    ready_ = false;
    // A generous client timeout: on a loaded machine a client late for its cycle would
    // otherwise be thrown out, and every later message lost.
    // A high priority, above the program's own step timer (10), and a period of 23 ms give the
    // clients, sanitiser builds among them, room to finish each cycle on a busy machine.
    std::vector<std::string> args = {"jackd", "-n", name_, "-t", "10000"};
    if (realtime) args.insert(args.end(), {"-R", "-P", "70"});
    else args.push_back("-r");
    args.insert(args.end(), {"-d", "dummy", "-r", std::to_string(rate_), "-p", std::to_string(period_)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    // Ready once a client can list its ports; at most twenty seconds (a loaded machine starts it
    // slowly, and a quick start does not wait for the bound).
    for (int i = 0; i < 200 && !ready_; ++i) {
      std::this_thread::sleep_for(100ms);
      ready_ = std::system("jack_lsp >/dev/null 2>&1") == 0;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
    }
    return ready_;
  }

  void Stop(bool reclaim = true) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 30; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
    // Seen: jackd's end waits for good on a client it removes at the same time.
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // Killed, it leaves its entry in JACK's server registry, which holds eight for the whole
    // machine: a server of the same name, started and ended at once, frees it.
    if (reclaim && Start(false)) Stop(false);
    ready_ = false;
  }

  int rate_ = 44100, period_ = 1024;
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
  bool realtime_ = true;
};

}  // namespace qvtest
