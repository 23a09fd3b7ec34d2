#pragma once
// While one lives, the program's modules are looked for in an empty folder: what the program
// does when one is missing from its installation.
#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace qvtest {

class NoModules {
 public:
  NoModules() : saved_(std::getenv("QUINTAVEL_MODULE_DIR") ? std::getenv("QUINTAVEL_MODULE_DIR") : "") {
    ::setenv("QUINTAVEL_MODULE_DIR", empty_.path().c_str(), 1);
  }
  ~NoModules() { ::setenv("QUINTAVEL_MODULE_DIR", saved_.c_str(), 1); }
  NoModules(const NoModules&) = delete;
  NoModules& operator=(const NoModules&) = delete;

 private:
  std::string saved_;
  TempDir empty_;
};

}  // namespace qvtest
