#pragma once
// The main window's edit bracket: every edit of the song becomes one undo step.
#include <QObject>
#include <QTimer>
#include <functional>

#include "edit/change_timer.h"
#include "edit/edit_bracket.h"

namespace qv {

class TMainBracket : public QObject, public IEditBracket {
  Q_OBJECT
public:
  // saveUndoText writes a pending lyrics undo point; snapshot is the quiet-tick action
  // (write the next snapshot and recompute ProjChange).
  TMainBracket(TUndoState& undo, std::function<void()> saveUndoText, std::function<void()> snapshot,
               QObject* parent);
  void Begin() override;
  void End() noexcept override;
  const TChangeTimer& State() const { return state_; }
  QTimer* TimerChanging() const { return timer_; }

public slots:
  void TimerChangingTimer();

private:
  TUndoState& undo_;
  std::function<void()> saveUndoText_;
  std::function<void()> snapshot_;
  TChangeTimer state_;
  QTimer* timer_;
};

}  // namespace qv
