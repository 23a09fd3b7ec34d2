#pragma once
// What a shell command prints on its standard output, whole: empty when it could not run.
#include <cstdio>
#include <string>

namespace qvtest {

inline std::string CommandOutput(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace qvtest
