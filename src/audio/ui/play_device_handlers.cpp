// The audio output device: every run closes the players and reopens the output stream on the
// device chosen, so the new device takes over while the song's files stay chosen.
#include <QComboBox>

#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/widgets.h"

namespace qv {

void TFormMain::CBoxPlayChange() {
  streamOpenPending_ = false;  // whichever opens first, the start's open or the user's choice
  auto* list = Ctl<QComboBox>("CBoxPlay");
  if (list->currentIndex() < 0) {
    // The properties file is kept: the user's settings survive a missing sound device.
    TimerMess->stop();
    Dialogs().ShowMessage(kNoAudioDeviceMessage);
    KillTask();
    return;
  }
  const std::string device = list->currentText().toStdString();
  if (CloseTrackPlayers) CloseTrackPlayers();
  if (!OpenAudioOutput) {
    playDeviceInUse_ = device;
    return;
  }
  const std::string error = OpenAudioOutput(device);
  if (error.empty()) {
    playDeviceInUse_ = device;
    return;
  }
  // The device in use before stays; when even that one fails, the default device plays.
  const int previous = list->findText(QString::fromStdString(playDeviceInUse_));
  if (!playDeviceInUse_.empty() && playDeviceInUse_ != device && OpenAudioOutput(playDeviceInUse_).empty()) {
    SelectQuietly(list, previous);
  } else if (OpenAudioOutput("").empty()) {
    playDeviceInUse_.clear();
  }
  Dialogs().ShowMessage("The audio play device \"" + device + "\" could not be opened: " + error);
}

void TFormMain::TimerAudioWatchTimer() {
  if (!AudioOutputAlive || !OpenAudioOutput || App.Progress) return;
  if (AudioOutputAlive()) {
    audioLost_ = false;
    return;
  }
  const bool first = !audioLost_;
  audioLost_ = true;
  const std::string lost = playDeviceInUse_;
  if (OpenAudioOutput("").empty()) playDeviceInUse_.clear();
  if (first)
    Dialogs().ShowMessage("The audio play device \"" + lost +
                          "\" stopped working. The sound goes to the default device now.");
}

}  // namespace qv
