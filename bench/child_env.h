#pragma once
// The environment of a program a benchmark starts: its own entries, then the inherited ones
// whose names it does not set (the benchmarks' own main sets QT_QPA_PLATFORM=offscreen, and a
// child reads the first entry of a name).
#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace qvbench {

class TChildEnv {
 public:
  explicit TChildEnv(std::vector<std::string> own) : entries_(std::move(own)) {
    const std::size_t ownCount = entries_.size();
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(ownCount),
                       [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
        entries_.push_back(entry);
    }
    for (std::string& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  TChildEnv(const TChildEnv&) = delete;
  TChildEnv& operator=(const TChildEnv&) = delete;
  char** Envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace qvbench
