// The audio output device: every run closes the players and reopens the output stream on the
// device chosen, so the new device takes over while the song's files stay chosen. A lost device
// moves the sound to the default one; a sound server that went away is waited for, the song
// held where it stood.
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <functional>

#include "soundserver/device_choice.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "record/ui/record_part.h"
#include "app/ui/form_prop.h"
#include "window/ui/widgets.h"
#include "audio/ui/output_opening.h"
#include "lyrics/ui/lyrics_part.h"
#include "app/ui/form_guarded.h"

namespace qv {

namespace {

// The entry that shows text, or that shows the device text named before its name changed.
int EntryOf(const TDeviceListing& listed, const std::string& text) {
  for (int i = 0; i < static_cast<int>(listed.size()); ++i)
    if (listed[i].Name == text) return i;
  for (int i = 0; i < static_cast<int>(listed.size()); ++i)
    if (NamesDevice(text, listed[i])) return i;
  return -1;
}

}  // namespace

void FillDeviceList(QComboBox& box, const TDeviceListing& listed) {
  const QSignalBlocker block(&box);
  box.clear();
  for (const TListedDevice& d : listed) box.addItem(QString::fromStdString(d.Name), QString::fromStdString(d.Id));
}

TDeviceListing ShownDevices(const QComboBox& box) {
  TDeviceListing shown;
  for (int i = 0; i < box.count(); ++i)
    shown.push_back({box.itemText(i).toStdString(), box.itemData(i).toString().toStdString()});
  return shown;
}

TDeviceListing TFormMain::ListedAudio(bool output) const {
  if (services_.AudioDeviceList) return services_.AudioDeviceList(output);
  const auto& names = output ? services_.AudioOutputs : services_.AudioInputs;
  return ListingOfNames(names ? names() : std::vector<std::string>{});
}

void TFormMain::TellDeviceChange(const std::string& text, bool againWhenOpen) {
  StatusLine()->setText(QString::fromStdString(text));
  audioDevices_.TellWhenOpen = againWhenOpen ? text : std::string();
}

void RefillAudioDeviceLists(TFormMain& f, TPlayDevices& devices, bool tellPlayMissing) {
  // The device the user chose where it is listed, else the one in use, else the default; the
  // one in use first where inUseFirst (the list shows what plays until the sound goes back to the
  // choice). True when the choice is listed (the default always is).
  const auto refill = [&f](const char* name, bool output, TDeviceChoice& choice, const std::string& inUse,
                           bool inUseFirst) {
    const auto& names = output ? f.Services().AudioOutputs : f.Services().AudioInputs;
    if (!names && !f.Services().AudioDeviceList) return true;
    auto* box = f.Ctl<QComboBox>(name);
    const TDeviceListing listed = f.ListedAudio(output);
    FillDeviceList(*box, listed);
    const int chosen = FindDeviceChoice(listed, -1, choice);
    if (chosen >= 0) choice = DeviceChoiceFor(listed, chosen, choice);
    int kept = inUseFirst ? EntryOf(listed, inUse) : -1;
    if (kept < 0) kept = chosen;
    if (kept < 0) kept = EntryOf(listed, inUse);
    SelectQuietly(box, kept >= 0 ? kept : (box->count() > 0 ? 0 : -1));
    return chosen >= 0 || choice.IsDefault();
  };
  std::string told;  // both lists' news in one line
  auto* play = f.PlayList();
  if (!refill("CBoxPlay", true, devices.PlayChoice, devices.InUse, !tellPlayMissing) && tellPlayMissing &&
      play->currentIndex() >= 0)
    told = DeviceChangeMessage(true, TDeviceChange::Missing, play->currentText().toStdString(), devices.PlayChoice.Name);
  auto* rec = f.Record().CBoxRec();
  const std::string recBefore = rec->currentText().toStdString();
  const bool recListed = refill("CBoxRec", false, devices.RecChoice, recBefore, false);
  if (rec->currentIndex() >= 0) {
    f.Record().CBoxRecChange();
    // What the next take records from is another device now (not the same one by its name now).
    const std::string recNow = rec->currentText().toStdString();
    if (!recBefore.empty() && recNow != recBefore &&
        !NamesDevice(recBefore, ShownDevices(*rec)[static_cast<std::size_t>(rec->currentIndex())])) {
      const TDeviceChange why = !recListed                     ? TDeviceChange::Missing
                                : devices.RecChoice.IsDefault() ? TDeviceChange::Chosen  // the default it follows moved
                                                                : TDeviceChange::Back;
      told += (told.empty() ? "" : " ") + DeviceChangeMessage(false, why, recNow, devices.RecChoice.Name);
    }
  }
  if (!told.empty()) f.TellDeviceChange(told, tellPlayMissing);
}

void TFormMain::CBoxPlayChange() {
  firstPaint_.StreamOpenPending = false;  // whichever opens first, the start's open or the user's choice
  auto* list = PlayList();
  if (list->currentIndex() < 0) {
    if (audioDevices_.ListsPending) return;  // the server's answer opens the stream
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
  const std::optional<TDeviceChoice> choiceBefore = std::exchange(audioDevices_.ChoiceBeforeApply, std::nullopt);
  OpenOutput(tries, [this, device, before, tries, choiceBefore](const TOutputOpened& opened) {
    if (opened.Opened == 0) {
      audioDevices_.InUse = device;
      // The user's own choice: the status line says where the sound goes now.
      if (choiceBefore && device != before) TellDeviceChange(DeviceChangeMessage(true, TDeviceChange::Chosen, device));
      return;
    }
    if (opened.Opened > 0 && tries[static_cast<std::size_t>(opened.Opened)] == before) {
      auto* list = PlayList();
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
      const std::string again = std::exchange(audioDevices_.TellWhenOpen, std::string());
      then(opened);
      ResumeAfterOpen(opened);
      if (!again.empty() && opened.Opened >= 0) TellDeviceChange(again);
    });
  });
}

void TFormMain::ResumeAfterOpen(const TOutputOpened& opened) {
  using TResume = TPlayDevices::TResume;
  const TResume resume = std::exchange(audioDevices_.ResumeWhenOpen, TResume::No);
  if (resume == TResume::Always || (resume == TResume::IfOpened && opened.Opened >= 0)) PlayOnAfterSound();
}

bool TFormMain::TakeAnsweredLists() {
  if (services_.AudioListingAnswered && !services_.AudioListingAnswered()) return false;
  RefillAudioDeviceLists(*this, audioDevices_, true);  // as at a start: a chosen device gone is told
  // A server that stopped again before its lists were read is still waited for.
  if (PlayList()->count() == 0 && Devices.AudioServerSilent && Devices.AudioServerSilent())
    return false;
  audioDevices_.ListsPending = false;
  Dialogs().CloseNotice();
  return true;
}

void TFormMain::TimerAudioWatchTimer() {
  // The start's lists, when their server answered before the watch counted it as away.
  if (audioDevices_.ListsPending) {
    if (!audioDevices_.ServerAway && !(Devices.AudioServerSilent && Devices.AudioServerSilent()) &&
        TakeAnsweredLists())
      CBoxPlayChange();  // opens the stream, or ends for a server without a play device
    return;
  }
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
  if (!audioDevices_.PlayChoice.IsDefault() && lost == audioDevices_.PlayChoice.Name) audioDevices_.ChoiceAway = true;
  audioDevices_.ResumeWhenOpen = TPlayDevices::TResume::IfOpened;
  OpenOutput({""}, [this, lost, first](const TOutputOpened& opened) {
    const bool moved = opened.Opened == 0;
    if (moved) audioDevices_.InUse.clear();
    // Before the message, which may wait for the user: the song plays on on the new device.
    ResumeAfterOpen(opened);
    // Without any play device the next ticks try the default again, until one is there.
    if (first) {
      TellDeviceChange(PlayDeviceLostMessage(lost, moved));
      Dialogs().ShowMessage(PlayDeviceLostMessage(lost, moved));
    }
  });
}

void TFormMain::FollowPlayDevice() {
  // The dialog shows a copy of the list, which OK takes back by index.
  if (FormProp && FormProp->isVisible()) return;
  const TDeviceListing listed = ListedAudio(true);
  auto* list = PlayList();
  // Lists that show another listing than the latest are made again: entry 0 the default now,
  // every device by its name now (a device described alike came or went).
  // A server slow to answer is asked no more than before.
  const bool silent = Devices.AudioServerSilent && Devices.AudioServerSilent();
  const TDeviceListing inputs = silent ? TDeviceListing{} : ListedAudio(false);
  if ((!listed.empty() && NamesOf(ShownDevices(*list)) != NamesOf(listed)) ||
      (!inputs.empty() && NamesOf(ShownDevices(*Record().CBoxRec())) != NamesOf(inputs)))
    RefillAudioDeviceLists(*this, audioDevices_);
  // The device in use by its name now.
  if (const int at = EntryOf(listed, audioDevices_.InUse); at >= 0) audioDevices_.InUse = listed[static_cast<std::size_t>(at)].Name;
  TPlayDeviceView view;
  const int chosenAt = FindDeviceChoice(listed, -1, audioDevices_.PlayChoice);
  if (chosenAt >= 0) audioDevices_.PlayChoice = DeviceChoiceFor(listed, chosenAt, audioDevices_.PlayChoice);
  view.Choice = audioDevices_.PlayChoice.IsDefault() ? std::string() : audioDevices_.PlayChoice.Name;
  view.ChoiceListed = chosenAt >= 0;
  if (!view.Choice.empty() && !view.ChoiceListed && !listed.empty()) audioDevices_.ChoiceAway = true;
  view.ChoiceAway = audioDevices_.ChoiceAway;
  view.InUse = audioDevices_.InUse;
  view.PlaysOn = Devices.AudioOutputDevice ? Devices.AudioOutputDevice() : std::string();
  // The list as listed now, showing the device the sound goes to.
  const auto show = [this, listed](const std::string& device) {
    auto* list = PlayList();
    audioDevices_.InUse = device;
    if (list->findText(QString::fromStdString(device)) < 0 && !listed.empty()) FillDeviceList(*list, listed);
    const int at = list->findText(QString::fromStdString(device));
    if (at >= 0) SelectQuietly(list, at);
  };
  switch (PlayDeviceStep(view)) {
    case TPlayDeviceStep::Keep:
      break;
    case TPlayDeviceStep::ShowPlaying:
      // Moved by the server from a device the window showed: told. (From the default's open,
      // which names no device, it is only shown.)
      if (!view.InUse.empty()) TellDeviceChange(DeviceChangeMessage(true, TDeviceChange::Moved, view.PlaysOn));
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
        TellDeviceChange(PlayDeviceBackMessage(choice));
      });
      break;
  }
}

void TFormMain::HoldForSound() {
  // The song stops where it is, with the audio file, the beat players and a take, so all go on
  // from there together: the program's own pause, which no effect or take refuses.
  if (!TimerMain->isActive() || App.AddProgress) return;
  Transport().PauseByProgram();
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
    if (play) Transport().SpBtnPlayClick();
  };
  if (!held()) return playOn();
  // A held take gets its input again first, and the song goes on with the take's first frame.
  Record().ReopenHeldTake(playOn);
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
  if (audioDevices_.ListsPending) {
    // The start's lists: once they are read the stream opens, as at a start (else the watch's
    // next check takes them).
    if (TakeAnsweredLists()) CBoxPlayChange();
    return;
  }
  Dialogs().CloseNotice();  // what it told is over
  RefillAudioDeviceLists(*this, audioDevices_, true);
  if (!Devices.OpensOutput()) {
    PlayOnAfterSound();
    return;
  }
  firstPaint_.StreamOpenPending = false;
  // The device in use when it is back too, otherwise the server's default.
  const std::string device = PlayList()->currentText().toStdString();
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
