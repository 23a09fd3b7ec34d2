#pragma once
// A list of devices tried in turn until one opens (the chosen one, the one before, the default).
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Threads: any; no state (the engine switcher calls it)
// The index of the first device that open (returning an error text, empty on success) opened,
// -1 when none did; and why the first of them did not open.
template <class Open>
std::pair<int, std::string> FirstThatOpens(const std::vector<std::string>& devices, Open open) {
  std::string firstError;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    std::string error = open(devices[i]);
    if (error.empty()) return {static_cast<int>(i), firstError};
    if (i == 0) firstError = std::move(error);
  }
  return {-1, firstError};
}

}  // namespace qv
