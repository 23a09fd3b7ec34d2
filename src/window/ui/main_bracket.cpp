#include "window/ui/main_bracket.h"

namespace qv {

TMainBracket::TMainBracket(TUndoState& undo, std::function<void()> saveUndoText, std::function<void()> snapshot,
                           QObject* parent)
    : QObject(parent), undo_(undo), saveUndoText_(std::move(saveUndoText)), snapshot_(std::move(snapshot)),
      timer_(new QTimer(this)) {
  timer_->setObjectName("TimerChanging");
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, &TMainBracket::TimerChangingTimer);
}

void TMainBracket::Begin() {
  if (saveUndoText_) saveUndoText_();
  undo_.WriteUndoProj = false;
}

void TMainBracket::End() noexcept {
  CloseBracket(undo_, state_);
  // Re-arming a running timer only restarts the count, not its period.
  if (state_.Enabled && !timer_->isActive()) timer_->start();
  if (!state_.Enabled) timer_->stop();
}

void TMainBracket::TimerChangingTimer() {
  if (!ChangeTimerTick(undo_, state_)) return;
  // Every later tick would only count on until the next edit re-arms the count: the timer
  // rests meanwhile (before the snapshot, which may arm it again).
  timer_->stop();
  if (snapshot_) snapshot_();
}

}  // namespace qv
