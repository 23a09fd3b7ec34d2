// Device 0's SoundFont loads in the background: a load that failed is told once, when it has
// ended and no other dialog is open, so the window never waits for the load.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "midi/ui/channel_part.h"
#include "platform/dialogs.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

void TChannelPart::WatchSynthLoad(std::function<std::optional<std::string>()> loadError) {
  if (!loadError || synthWatch_) return;
  synthWatch_ = new QTimer(&context_.Window());
  synthWatch_->setObjectName("TimerSynthLoad");
  synthWatch_->setInterval(250);
  connect(synthWatch_, &QTimer::timeout, this, [this, loadError = std::move(loadError)] {
    if (context_.App().DlgBox || QApplication::activeModalWidget()) return;  // after the open dialog
    const std::optional<std::string> error = loadError();
    if (!error) return;
    synthWatch_->stop();
    if (!error->empty()) context_.Dialogs().ShowMessage(*error);
  });
  synthWatch_->start();
}

}  // namespace qv
