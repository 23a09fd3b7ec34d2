// Play and Pause. The step engine joins them when the sequencer is wired in.
#include <QToolButton>

#include "app/ui/form_main.h"

namespace qv {

void TFormMain::SpBtnPlayClick() {
  if (!TimerMain->isActive()) {
    App.Transport.Stoppa = false;
    App.Transport.Paused = false;
    TimerMain->start();
  }
  Ctl<QToolButton>("SpBtnPlay")->setChecked(true);
  Ctl<QToolButton>("SpBtnStop")->setChecked(false);
  Ctl<QToolButton>("SpBtnPause")->setChecked(false);
}

void TFormMain::SpBtnPauseClick() {
  if (!TimerMain->isActive()) {
    Ctl<QToolButton>("SpBtnPause")->setChecked(App.Transport.Paused);
    return;
  }
  TimerMain->stop();
  App.Transport.Paused = true;
  Ctl<QToolButton>("SpBtnPause")->setChecked(true);
  Ctl<QToolButton>("SpBtnPlay")->setChecked(false);
}

}  // namespace qv
