#pragma once
// A list of devices tried in turn until one opens (the chosen one, the one before, the default).
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

inline bool OpenFailed(const std::string& error) { return !error.empty(); }
template <class TError>
bool OpenFailed(const TError& error) {
  return static_cast<bool>(error);
}

// Threads: any; no state (the engine switcher calls it)
// The index of the first device that open (returning an error text, empty on success, or an
// error value, false on success) opened, -1 when none did; and why the first of them did not.
template <class Open>
auto FirstThatOpens(const std::vector<std::string>& devices, Open open) {
  using TError = std::decay_t<std::invoke_result_t<Open&, const std::string&>>;
  TError firstError{};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    TError error = open(devices[i]);
    if (!OpenFailed(error)) return std::pair<int, TError>{static_cast<int>(i), std::move(firstError)};
    if (i == 0) firstError = std::move(error);
  }
  return std::pair<int, TError>{-1, std::move(firstError)};
}

}  // namespace qv
