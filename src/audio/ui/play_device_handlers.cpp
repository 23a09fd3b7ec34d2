// The audio output device: every run closes the players and reopens the output stream on the
// device chosen, so the new device takes over while the song's files stay chosen. A lost device
// moves the sound to the default one; a sound server that went away is waited for, the song
// held where it stood.
#include <QComboBox>
#include <functional>

#include "app/device_choice.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/widgets.h"
#include "lyrics/ui/lyrics_panel.h"
#include "midi/ui/guarded.h"
#include "sequencer/ui/transport_host.h"
#include "sequencer/ui/transport_parts.h"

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
  // While the server is away no device can play: its return opens the stream again.
  if (serverAway_) return;
  if (!AudioOutputAlive || !OpenAudioOutput || App.Progress) return;
  if (AudioOutputAlive()) {
    audioLost_ = false;
    return;
  }
  // A stream that ended with its server is no lost device: the watch tells of the server.
  if (AudioServerAway && AudioServerAway()) return;
  const bool first = !audioLost_;
  audioLost_ = true;
  const std::string lost = playDeviceInUse_;
  const bool moved = OpenAudioOutput("").empty();
  if (moved) playDeviceInUse_.clear();
  // Without any play device the next ticks try the default again, until one is there.
  if (first) Dialogs().ShowMessage(PlayDeviceLostMessage(lost, moved));
}

void TFormMain::RefillAudioDeviceLists() {
  // The device the user chose where it is listed, else the one in use, else the default.
  const auto refill = [this](const char* name, const std::function<std::vector<std::string>()>& names,
                             const std::string& choice, const std::string& inUse) {
    if (!names) return;
    auto* box = Ctl<QComboBox>(name);
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& n : names()) box->addItem(QString::fromStdString(n));
    int kept = choice.empty() ? -1 : box->findText(QString::fromStdString(choice));
    if (kept < 0) kept = box->findText(QString::fromStdString(inUse));
    box->setCurrentIndex(kept >= 0 ? kept : (box->count() > 0 ? 0 : -1));
  };
  refill("CBoxPlay", services_.AudioOutputs, playChoice_, playDeviceInUse_);
  refill("CBoxRec", services_.AudioInputs, recChoice_, Ctl<QComboBox>("CBoxRec")->currentText().toStdString());
  if (Ctl<QComboBox>("CBoxRec")->currentIndex() >= 0) CBoxRecChange();
}

void TFormMain::SoundServerChanged(bool present) {
  if (!present) {
    if (serverAway_) return;
    serverAway_ = true;
    // The song stops where it is, with the audio file and the beat players, so all go on from
    // there together: the program's own pause, which no effect or take refuses.
    if (TimerMain->isActive() && !App.AddProgress && transport_) {
      Guarded(this, [this] {
        TFormTransportHost host(*this, *transport_);
        TransportPause(App, host, TPauseBy::Program);
        if (App.Transport.Paused && Lyrics) Lyrics->OnPause();
      });
      pausedForServer_ = App.Transport.Paused;
    }
    Dialogs().ShowNotice(kSoundServerAway);
    return;
  }
  if (!serverAway_) return;
  serverAway_ = false;
  audioLost_ = false;
  Dialogs().CloseNotice();  // what it told is over
  RefillAudioDeviceLists();
  if (OpenAudioOutput) {
    // The device in use when it is back too, otherwise the server's default.
    auto* list = Ctl<QComboBox>("CBoxPlay");
    const std::string device = list->currentText().toStdString();
    if (!device.empty() && OpenAudioOutput(device).empty()) {
      playDeviceInUse_ = device;
    } else if (OpenAudioOutput("").empty()) {
      playDeviceInUse_.clear();
    }
  }
  const bool play = (pausedForServer_ && App.Transport.Paused) || playWhenBack_;
  pausedForServer_ = playWhenBack_ = false;
  if (play) SpBtnPlayClick();
}

}  // namespace qv
