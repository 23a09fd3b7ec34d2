#pragma once
// Sees every key of the main window before the focused control does, and never consumes it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <set>

namespace qv {

class TFormMain;

class TKeyPreview : public QObject {
 public:
  explicit TKeyPreview(TFormMain* form);
  bool Held(int key) const { return held_.count(key) > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFormMain* form_;
  std::set<int> held_;
  // A key event travels up from the focused control to its parents; act on it once.
  const QEvent* last_ = nullptr;
  int lastType_ = 0;
  QPointer<QWidget> lastWidget_;
};

}  // namespace qv
