#pragma once
// Runs a handler so that no exception crosses the event loop: the error is shown instead.
#include "platform/dialogs.h"
#include "window/contained.h"

namespace qv {

template <class F>
void Guarded(IDialogs& dialogs, F&& handler) {
  Contained(static_cast<F&&>(handler), [&dialogs](const char* what) { dialogs.ShowMessage(what); });
}

}  // namespace qv
