#pragma once
// Runs a test in a fresh process of the same binary: for a test that must own its process from
// the start (its own sound server before any client, a fault that would end the process).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

// How many tests the child's summary says it ran ("[==========] 2 tests from 1 test suite ran.");
// 0 when it has none.
inline int ChildTestsRun(const std::string& output) {
  const std::string mark = "[==========] ";
  for (std::size_t at = 0; (at = output.find(mark, at)) != std::string::npos; at += mark.size()) {
    const std::size_t eol = output.find('\n', at);
    const std::string line = output.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    if (line.find(" ran.") == std::string::npos) continue;
    return std::atoi(line.c_str() + mark.size());
  }
  return 0;
}

// Runs the (disabled) test of that full name in a new process of this binary with extra
// environment entries; its exit status (0: passed) and everything it printed. A filter that
// ran no test fails: a child that passes with nothing run shows nothing.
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
  if (!WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == 0 && ChildTestsRun(output) == 0) {
    output += "\nthe child ran no test: nothing matched " + test + "\n";
    return -2;
  }
  return WEXITSTATUS(status);
}

}  // namespace qvtest
