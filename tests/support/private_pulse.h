#pragma once
// A PulseAudio server of the test's own, in a runtime folder of its own, that the test may kill:
// the shared server of the other tests is never touched. Every client the process makes
// afterwards (the program's and pactl's) connects to it, so a process uses it from its start:
// RunChildTest below runs a test in a fresh process of the same binary.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qvtest {

class PrivatePulse {
 public:
  PrivatePulse() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvpulse-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    dir_ = pattern;
    const std::string socket = dir_ + "/native";
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--realtime=yes", "--high-priority=yes",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_};
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("XDG_RUNTIME_DIR=", 0) && v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) &&
          v.rfind("PULSE_", 0))
        env.push_back(v);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // Up once pactl gets an answer: at most ten seconds on a loaded machine.
    for (int i = 0; i < 100 && !ready_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ready_ = std::system("pactl info >/dev/null 2>&1") == 0;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
    }
  }
  ~PrivatePulse() {
    Kill();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  bool Ready() const { return ready_; }
  // pactl on this server; its first line of output (a module's number), empty on failure.
  std::string Pactl(const std::string& args) const {
    std::string line;
    if (FILE* pipe = ::popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
      char buf[256] = {};
      if (std::fgets(buf, sizeof buf, pipe)) line = buf;
      if (::pclose(pipe) != 0) return {};
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line.empty() ? "ok" : line;
  }
  // Ends the server at once, as a crash does.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Runs the (disabled) test of that full name in a new process of this binary with extra
// environment entries; its exit status (0: passed) and everything it printed.
inline int RunChildTest(const std::string& test, const std::vector<std::string>& extraEnv, std::string& output) {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  std::string cmd;
  for (const std::string& e : extraEnv) cmd += e + " ";
  cmd += "'" + std::string(exe, static_cast<std::size_t>(n)) + "' --gtest_also_run_disabled_tests --gtest_filter=" +
         test + " 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
