// The audio output device: every run closes the players and reopens the output stream on the
// device chosen, so the new device takes over while the song's files stay chosen. A lost device
// moves the sound to the default one; a sound server that went away is waited for, the song
// held where it stood.
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <functional>

#include "app/device_choice.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/form_prop.h"
#include "app/ui/widgets.h"
#include "lyrics/ui/lyrics_panel.h"
#include "midi/ui/guarded.h"
#include "sequencer/ui/transport_host.h"
#include "sequencer/ui/transport_parts.h"

namespace qv {

void RefillAudioDeviceLists(TFormMain& f, const TPlayDevices& devices) {
  // The device the user chose where it is listed, else the one in use, else the default.
  const auto refill = [&f](const char* name, const std::function<std::vector<std::string>()>& names,
                           const std::string& choice, const std::string& inUse) {
    if (!names) return;
    auto* box = f.Ctl<QComboBox>(name);
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& n : names()) box->addItem(QString::fromStdString(n));
    int kept = choice.empty() ? -1 : box->findText(QString::fromStdString(choice));
    if (kept < 0) kept = box->findText(QString::fromStdString(inUse));
    box->setCurrentIndex(kept >= 0 ? kept : (box->count() > 0 ? 0 : -1));
  };
  refill("CBoxPlay", f.Services().AudioOutputs, devices.PlayChoice, devices.InUse);
  refill("CBoxRec", f.Services().AudioInputs, devices.RecChoice,
         f.Ctl<QComboBox>("CBoxRec")->currentText().toStdString());
  if (f.Ctl<QComboBox>("CBoxRec")->currentIndex() >= 0) f.CBoxRecChange();
}

void TFormMain::CBoxPlayChange() {
  firstPaint_.StreamOpenPending = false;  // whichever opens first, the start's open or the user's choice
  auto* list = Ctl<QComboBox>("CBoxPlay");
  if (list->currentIndex() < 0) {
    // The properties file is kept: the user's settings survive a missing sound device.
    TimerMess->stop();
    Dialogs().ShowMessage(kNoAudioDeviceMessage);
    KillTask();
    return;
  }
  const std::string device = list->currentText().toStdString();
  if (Devices.CloseTrackPlayers) Devices.CloseTrackPlayers();
  if (!Devices.OpenAudioOutput) {
    audioDevices_.InUse = device;
    return;
  }
  // A server that does not answer would hold the window: its return opens the device chosen,
  // and one that was only slow gets the open at the next check.
  if (audioDevices_.ServerAway) return;
  if (Devices.AudioServerSilent && Devices.AudioServerSilent()) {
    firstPaint_.StreamOpenPending = true;
    return;
  }
  const std::string error = Devices.OpenAudioOutput(device);
  if (error.empty()) {
    audioDevices_.InUse = device;
    return;
  }
  // The device in use before stays; when even that one fails, the default device plays.
  const int previous = list->findText(QString::fromStdString(audioDevices_.InUse));
  if (!audioDevices_.InUse.empty() && audioDevices_.InUse != device &&
      Devices.OpenAudioOutput(audioDevices_.InUse).empty()) {
    SelectQuietly(list, previous);
  } else if (Devices.OpenAudioOutput("").empty()) {
    audioDevices_.InUse.clear();
  }
  Dialogs().ShowMessage("The audio play device \"" + device + "\" could not be opened: " + error);
}

void TFormMain::TimerAudioWatchTimer() {
  // While the server is away no device can play: its return opens the stream again.
  if (audioDevices_.ServerAway) return;
  if (!Devices.AudioOutputAlive || !Devices.OpenAudioOutput || App.Progress) return;
  const bool silent = Devices.AudioServerSilent && Devices.AudioServerSilent();
  if (firstPaint_.StreamOpenPending && !silent) OpenPendingStream();
  if (Devices.AudioOutputAlive()) {
    audioDevices_.Lost = false;
    FollowPlayDevice();
    return;
  }
  // A stream that ended with its server is no lost device: the watch tells of the server.
  if (Devices.AudioServerAway && Devices.AudioServerAway()) return;
  if (silent) return;  // no stream is opened while the server may not answer
  const bool first = !audioDevices_.Lost;
  audioDevices_.Lost = true;
  HoldForSound();
  const std::string lost = audioDevices_.InUse;
  const bool moved = Devices.OpenAudioOutput("").empty();
  if (!audioDevices_.PlayChoice.empty() && lost == audioDevices_.PlayChoice) audioDevices_.ChoiceAway = true;
  if (moved) audioDevices_.InUse.clear();
  // Before the message, which may wait for the user: the song plays on on the new device.
  if (moved) PlayOnAfterSound();
  // Without any play device the next ticks try the default again, until one is there.
  if (first) Dialogs().ShowMessage(PlayDeviceLostMessage(lost, moved));
}

void TFormMain::FollowPlayDevice() {
  // The dialog shows a copy of the list, which OK takes back by index.
  if (FormProp && FormProp->isVisible()) return;
  const std::vector<std::string> names =
      services_.AudioOutputs ? services_.AudioOutputs() : std::vector<std::string>{};
  TPlayDeviceView view;
  view.Choice = audioDevices_.PlayChoice;
  view.ChoiceListed = std::find(names.begin(), names.end(), view.Choice) != names.end();
  if (!view.Choice.empty() && !view.ChoiceListed && !names.empty()) audioDevices_.ChoiceAway = true;
  view.ChoiceAway = audioDevices_.ChoiceAway;
  view.InUse = audioDevices_.InUse;
  view.PlaysOn = Devices.AudioOutputDevice ? Devices.AudioOutputDevice() : std::string();
  auto* list = Ctl<QComboBox>("CBoxPlay");
  // The list as listed now, showing the device the sound goes to.
  const auto show = [this, list, &names](const std::string& device) {
    audioDevices_.InUse = device;
    if (list->findText(QString::fromStdString(device)) < 0 && !names.empty()) {
      const QSignalBlocker block(list);
      list->clear();
      for (const std::string& n : names) list->addItem(QString::fromStdString(n));
    }
    const int at = list->findText(QString::fromStdString(device));
    if (at >= 0) SelectQuietly(list, at);
  };
  switch (PlayDeviceStep(view)) {
    case TPlayDeviceStep::Keep:
      break;
    case TPlayDeviceStep::ShowPlaying:
      show(view.PlaysOn);
      break;
    case TPlayDeviceStep::ReturnToChoice:
      audioDevices_.ChoiceAway = false;
      if (!Devices.OpenAudioOutput(view.Choice).empty()) {
        // It could not take the sound: the default plays until the device comes back once more.
        Devices.OpenAudioOutput("");
        audioDevices_.InUse.clear();
        break;
      }
      show(view.Choice);
      Ctl<QLabel>("PanelMess")->setText(QString::fromStdString(PlayDeviceBackMessage(view.Choice)));
      break;
  }
}

void TFormMain::HoldForSound() {
  // The song stops where it is, with the audio file, the beat players and a take, so all go on
  // from there together: the program's own pause, which no effect or take refuses.
  if (!TimerMain->isActive() || App.AddProgress || !transport_) return;
  Guarded(this, [this] {
    TFormTransportHost host(*this, *transport_);
    TransportPause(App, host, TPauseBy::Program);
    if (App.Transport.Paused && Lyrics) Lyrics->OnPause();
  });
  audioDevices_.PausedForServer = App.Transport.Paused;
}

void TFormMain::PlayOnAfterSound() {
  const auto held = [this] { return (audioDevices_.PausedForServer && App.Transport.Paused) || audioDevices_.PlayWhenBack; };
  bool play = held();
  if (play) {
    ReopenHeldTake();  // a take that ends here may end the song too
    play = held();
  }
  audioDevices_.PausedForServer = audioDevices_.PlayWhenBack = false;
  // Play waits for the new stream to play: the song's step and the file's frame go on together.
  if (play) SpBtnPlayClick();
}

void TFormMain::SoundServerChanged(bool present) {
  if (!present) {
    if (audioDevices_.ServerAway) return;
    audioDevices_.ServerAway = true;
    HoldForSound();
    Dialogs().ShowNotice(kSoundServerAway);
    return;
  }
  if (!audioDevices_.ServerAway) return;
  audioDevices_.ServerAway = false;
  audioDevices_.Lost = false;
  Dialogs().CloseNotice();  // what it told is over
  RefillAudioDeviceLists(*this, audioDevices_);
  if (Devices.OpenAudioOutput) {
    firstPaint_.StreamOpenPending = false;
    // The device in use when it is back too, otherwise the server's default.
    auto* list = Ctl<QComboBox>("CBoxPlay");
    const std::string device = list->currentText().toStdString();
    if (!device.empty() && Devices.OpenAudioOutput(device).empty()) {
      audioDevices_.InUse = device;
    } else if (Devices.OpenAudioOutput("").empty()) {
      audioDevices_.InUse.clear();
    }
  }
  PlayOnAfterSound();
}

}  // namespace qv
