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
#include "audio/ui/output_opening.h"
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
  if (!Devices.OpensOutput()) {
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
  // The device in use before stays when the new one fails; when even that one fails, the
  // default device plays.
  const std::string before = audioDevices_.InUse;
  std::vector<std::string> tries{device};
  if (!before.empty() && before != device) tries.push_back(before);
  tries.push_back("");
  const std::optional<std::string> choiceBefore = std::exchange(audioDevices_.ChoiceBeforeApply, std::nullopt);
  OpenOutput(tries, [this, device, before, tries, choiceBefore](const TOutputOpened& opened) {
    if (opened.Opened == 0) {
      audioDevices_.InUse = device;
      return;
    }
    if (opened.Opened > 0 && tries[static_cast<std::size_t>(opened.Opened)] == before) {
      auto* list = Ctl<QComboBox>("CBoxPlay");
      SelectQuietly(list, list->findText(QString::fromStdString(before)));
      // A device that could not be opened is no choice: the one before plays on.
      if (choiceBefore) audioDevices_.PlayChoice = *choiceBefore;
    } else if (opened.Opened > 0) {
      audioDevices_.InUse.clear();
    }
    Dialogs().ShowMessage("The audio play device \"" + device + "\" could not be opened: " + opened.Error);
  });
}

void TFormMain::OpenOutput(std::vector<std::string> devices, std::function<void(const TOutputOpened&)> then) {
  if (!outputOpening_) outputOpening_ = new TOutputOpening(this);
  outputOpening_->Open(Devices, std::move(devices), [this, then = std::move(then)](const TOutputOpened& opened) {
    Guarded(this, [&] {
      then(opened);
      ResumeAfterOpen(opened);
    });
  });
}

void TFormMain::ResumeAfterOpen(const TOutputOpened& opened) {
  using TResume = TPlayDevices::TResume;
  const TResume resume = std::exchange(audioDevices_.ResumeWhenOpen, TResume::No);
  if (resume == TResume::Always || (resume == TResume::IfOpened && opened.Opened >= 0)) PlayOnAfterSound();
}

void TFormMain::TimerAudioWatchTimer() {
  // While the server is away no device can play: its return opens the stream again. A stream
  // that is opening is none to judge yet.
  if (audioDevices_.ServerAway || (outputOpening_ && outputOpening_->Busy())) return;
  if (!Devices.AudioOutputAlive || !Devices.OpensOutput() || App.Progress) return;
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
  if (!audioDevices_.PlayChoice.empty() && lost == audioDevices_.PlayChoice) audioDevices_.ChoiceAway = true;
  audioDevices_.ResumeWhenOpen = TPlayDevices::TResume::IfOpened;
  OpenOutput({""}, [this, lost, first](const TOutputOpened& opened) {
    const bool moved = opened.Opened == 0;
    if (moved) audioDevices_.InUse.clear();
    // Before the message, which may wait for the user: the song plays on on the new device.
    ResumeAfterOpen(opened);
    // Without any play device the next ticks try the default again, until one is there.
    if (first) Dialogs().ShowMessage(PlayDeviceLostMessage(lost, moved));
  });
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
  // The list as listed now, showing the device the sound goes to.
  const auto show = [this, names](const std::string& device) {
    auto* list = Ctl<QComboBox>("CBoxPlay");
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
      OpenOutput({view.Choice, ""}, [this, show, choice = view.Choice](const TOutputOpened& opened) {
        if (opened.Opened != 0) {
          // It could not take the sound: the default plays until the device comes back once more.
          audioDevices_.InUse.clear();
          return;
        }
        show(choice);
        Ctl<QLabel>("PanelMess")->setText(QString::fromStdString(PlayDeviceBackMessage(choice)));
      });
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
  const auto playOn = [this, held] {
    // Asked again: a take that ended may have ended the song, and the user may have pressed
    // Pause or Stop meanwhile.
    const bool play = held();
    audioDevices_.PausedForServer = audioDevices_.PlayWhenBack = false;
    // Play waits for the new stream to play: the song's step and the file's frame go on together.
    if (play) SpBtnPlayClick();
  };
  if (!held()) return playOn();
  // A held take gets its input again first, and the song goes on with the take's first frame.
  ReopenHeldTake(playOn);
}

void TFormMain::SoundServerChanged(bool present) {
  if (!present) {
    if (audioDevices_.ServerAway) return;
    audioDevices_.ServerAway = true;
    // A stream that was opening waits for the server: the return opens one anew.
    if (outputOpening_) outputOpening_->Forget();
    audioDevices_.ResumeWhenOpen = TPlayDevices::TResume::No;
    HoldForSound();
    Dialogs().ShowNotice(kSoundServerAway);
    return;
  }
  if (!audioDevices_.ServerAway) return;
  audioDevices_.ServerAway = false;
  audioDevices_.Lost = false;
  Dialogs().CloseNotice();  // what it told is over
  RefillAudioDeviceLists(*this, audioDevices_);
  if (!Devices.OpensOutput()) {
    PlayOnAfterSound();
    return;
  }
  firstPaint_.StreamOpenPending = false;
  // The device in use when it is back too, otherwise the server's default.
  const std::string device = Ctl<QComboBox>("CBoxPlay")->currentText().toStdString();
  std::vector<std::string> tries;
  if (!device.empty()) tries.push_back(device);
  tries.push_back("");
  audioDevices_.ResumeWhenOpen = TPlayDevices::TResume::Always;
  OpenOutput(tries, [this, device](const TOutputOpened& opened) {
    if (opened.Opened == 0 && !device.empty())
      audioDevices_.InUse = device;
    else if (opened.Opened >= 0)
      audioDevices_.InUse.clear();
  });
}

}  // namespace qv
