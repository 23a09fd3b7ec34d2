#pragma once
// Runs a test in a fresh process of the same binary: for a test that must own its process from
// the start (its own sound server before any client, a fault that would end the process).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qvtest {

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
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
