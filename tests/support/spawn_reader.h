#pragma once
// A program of the test's started with its standard output on a pipe the test reads (its errors
// go to /dev/null), looked up on PATH.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace qvtest {

// The child's pid and the pipe's reading end in readFd; -1 (and no pipe) when it did not start.
inline pid_t SpawnReading(std::vector<std::string> args, int& readFd) {
  readFd = -1;
  int fds[2];
  if (args.empty() || ::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  readFd = fds[0];
  return pid;
}

// Each line the child prints (without its line break), as it comes, until it ends; then the
// pipe is closed.
inline void ForEachLine(int fd, const std::function<void(const std::string&)>& onLine) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    onLine(line);
    line.clear();
  }
  ::close(fd);
}

}  // namespace qvtest
