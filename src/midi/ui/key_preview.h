#pragma once
// GUI thread only. Sees every key of the main window before the focused control does, and consumes none but a
// menu shortcut it triggers itself (see TriggerMenuShortcut).
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <set>

namespace qv {

class IWindowContext;
class TChannelPart;

class TKeyPreview : public QObject {
 public:
  // Watches the keys of the context's window and hands them to the part's key handlers.
  TKeyPreview(IWindowContext& context, TChannelPart& part);
  bool Held(int key) const { return held_.count(key) > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Qt matches the menu's shortcuts only in the active window. A key that reaches the main
  // window while it is not (no window manager, the focus under the pointer, an activation not
  // yet processed) would go to the focused control as a plain key and be lost: the window's
  // own shortcut is triggered here instead. True when one was.
  bool TriggerMenuShortcut(const QKeyEvent& key);

  IWindowContext& context_;
  QWidget* form_;
  TChannelPart& part_;
  std::set<int> held_;
  // A key event travels up from the focused control to its parents; act on it once.
  const QEvent* last_ = nullptr;
  int lastType_ = 0;
  QPointer<QWidget> lastWidget_;
};

}  // namespace qv
