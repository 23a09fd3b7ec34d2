#pragma once
// Runs a handler so that no exception crosses the event loop: the error is shown instead.
#include <exception>

#include "app/ui/form_main.h"

namespace qv {

template <class F>
void Guarded(TFormMain* form, F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    form->Dialogs().ShowMessage(e.what());
  }
}

}  // namespace qv
