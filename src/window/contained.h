#pragma once
// Runs a step so that no exception leaves it: the error's text goes to show instead, and the
// program goes on.
#include <exception>

namespace qv {

template <class F, class S>
void Contained(F&& step, S&& show) {
  try {
    step();
  } catch (const std::exception& e) {
    show(e.what());
  }
}

}  // namespace qv
