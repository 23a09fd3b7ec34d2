#pragma once
// A sink's monitor, listened to from the moment the object is made: when the first 10 ms that
// sound came in (parec of the process's sound server).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace qvtest {

// Listens to a sink's monitor and notes when the first 10 ms that sound came in.
class Onset {
 public:
  explicit Onset(const std::string& sink) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string device = sink + ".monitor";
    const char* argv[] = {"parec",        "--latency-msec=10", "--raw", "--format=s16le",
                          "--rate=44100", "--channels=2",      "-d",    device.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    pipe_ = ::fdopen(fds[0], "r");
    if (pipe_)
      reader_ = std::thread([this] {
        short block[2 * 441];
        while (std::fread(block, sizeof block, 1, pipe_) == 1) {
          double sum = 0;
          for (int i = 0; i < 441; ++i) sum += (block[2 * i] / 32768.0) * (block[2 * i] / 32768.0);
          if (sum / 441 > 1e-4 && !heard_.load()) {
            at_ = std::chrono::steady_clock::now();
            heard_.store(true);
          }
        }
      });
  }
  ~Onset() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (pipe_) std::fclose(pipe_);
  }
  bool Heard() const { return heard_.load(); }
  std::chrono::steady_clock::time_point At() const { return at_; }

 private:
  pid_t pid_ = -1;
  FILE* pipe_ = nullptr;
  std::thread reader_;
  std::atomic<bool> heard_{false};
  std::chrono::steady_clock::time_point at_{};
};

}  // namespace qvtest
