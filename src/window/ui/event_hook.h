#pragma once
// Runs a function for every event that reaches a control. GUI thread only.
#include <functional>

class QEvent;
class QWidget;

namespace qv {

// fn returns true to swallow the event. A spin edit's text field is hooked too: it gets the
// pointer and the keys over most of the control.
void HookEvents(QWidget* w, std::function<bool(QEvent*)> fn);

}  // namespace qv
