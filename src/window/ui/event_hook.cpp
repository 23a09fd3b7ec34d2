/*
 * Routes a control's events through a caller's function, using a filter object that is the
 * control's Qt child and is deleted with it.
 */
#include "window/ui/event_hook.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>

namespace qv {
namespace {

class TEventHook : public QObject {
 public:
  TEventHook(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

 private:
  std::function<bool(QEvent*)> fn_;
};

}  // namespace

void HookEvents(QWidget* w, std::function<bool(QEvent*)> fn) {
  auto* hook = new TEventHook(w, std::move(fn));
  w->installEventFilter(hook);
  // The same hook serves both objects, and fn is not told which one an event came from.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
    if (QLineEdit* edit = spin->findChild<QLineEdit*>()) edit->installEventFilter(hook);
}

}  // namespace qv
