// Device 0's SoundFont loads in the background: a load that failed is told once, when it has
// ended and no other dialog is open, so the window never waits for the load.
#include <QApplication>

#include "app/ui/form_main.h"

namespace qv {

void TFormMain::WatchSynthLoad() {
  if (!services_.SynthLoadError || synthWatch_) return;
  synthWatch_ = new QTimer(this);
  synthWatch_->setObjectName("TimerSynthLoad");
  synthWatch_->setInterval(250);
  connect(synthWatch_, &QTimer::timeout, this, [this] {
    if (App.DlgBox || QApplication::activeModalWidget()) return;  // after the open dialog
    const std::optional<std::string> error = services_.SynthLoadError();
    if (!error) return;
    synthWatch_->stop();
    if (!error->empty()) Dialogs().ShowMessage(*error);
  });
  synthWatch_->start();
}

}  // namespace qv
