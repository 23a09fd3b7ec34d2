#pragma once
// Guarded for the handlers that are still members of the main window.
#include "app/ui/form_main.h"
#include "window/ui/guarded.h"

namespace qv {

template <class F>
void Guarded(TFormMain* form, F&& handler) {
  Guarded(form->Dialogs(), static_cast<F&&>(handler));
}

}  // namespace qv
