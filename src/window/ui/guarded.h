#pragma once
// Runs a handler so that no exception crosses the event loop: the error is shown instead.
#include <exception>

#include "platform/dialogs.h"

namespace qv {

template <class F>
void Guarded(IDialogs& dialogs, F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs.ShowMessage(e.what());
  }
}

}  // namespace qv
