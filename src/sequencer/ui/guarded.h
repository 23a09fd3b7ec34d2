#pragma once
// Handlers run through Guarded: an exception is shown in a message box and goes no further,
// so it never crosses the event loop.
#include <exception>

#include "app/ui/form_main.h"

namespace qv {

template <class F>
void Guarded(TFormMain& form, F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    try {
      form.Dialogs().ShowMessage(e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace qv
