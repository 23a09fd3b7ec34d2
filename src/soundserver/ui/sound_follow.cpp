// The watch of the sound: a lost device moves the sound to the default one, and back to the
// chosen device once it is there again; a sound server that went away is waited for, the song
// held where it stood, and its return plays the song on.
#include <QComboBox>
#include <utility>

#include "platform/dialogs.h"
#include "soundserver/ui/audio_devices_part.h"
#include "soundserver/ui/output_opening.h"
#include "window/app_state.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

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

void TAudioDevicesPart::RefillLists(bool tellPlayMissing) {
  // The device the user chose where it is listed, else the one in use, else the default; the
  // one in use first where inUseFirst (the list shows what plays until the sound goes back to the
  // choice). True when the choice is listed (the default always is).
  const auto refill = [this](QComboBox* box, bool output, TDeviceChoice& choice, const std::string& inUse,
                             bool inUseFirst) {
    if (!host_.ListsAudio(output)) return true;
    const TDeviceListing listed = host_.ListedAudio(output);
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
  if (!refill(list_, true, devices_.PlayChoice, devices_.InUse, !tellPlayMissing) && tellPlayMissing &&
      list_->currentIndex() >= 0)
    told = DeviceChangeMessage(true, TDeviceChange::Missing, list_->currentText().toStdString(), devices_.PlayChoice.Name);
  QComboBox* rec = host_.RecordList();
  const std::string recBefore = rec->currentText().toStdString();
  const bool recListed = refill(rec, false, devices_.RecChoice, recBefore, false);
  if (rec->currentIndex() >= 0) {
    host_.RecordListChanged();
    // What the next take records from is another device now (not the same one by its name now).
    const std::string recNow = rec->currentText().toStdString();
    if (!recBefore.empty() && recNow != recBefore &&
        !NamesDevice(recBefore, ShownDevices(*rec)[static_cast<std::size_t>(rec->currentIndex())])) {
      const TDeviceChange why = !recListed                     ? TDeviceChange::Missing
                                : devices_.RecChoice.IsDefault() ? TDeviceChange::Chosen  // the default it follows moved
                                                                 : TDeviceChange::Back;
      told += (told.empty() ? "" : " ") + DeviceChangeMessage(false, why, recNow, devices_.RecChoice.Name);
    }
  }
  if (!told.empty()) TellDeviceChange(told, tellPlayMissing);
}

bool TAudioDevicesPart::TakeAnsweredLists() {
  if (!host_.ListingAnswered()) return false;
  RefillLists(true);  // as at a start: a chosen device gone is told
  // A server that stopped again before its lists were read is still waited for.
  if (list_->count() == 0 && ServerSilent()) return false;
  devices_.ListsPending = false;
  context_.Dialogs().CloseNotice();
  return true;
}

void TAudioDevicesPart::TimerAudioWatchTimer() {
  // The start's lists, when their server answered before the watch counted it as away.
  if (devices_.ListsPending) {
    if (!devices_.ServerAway && !ServerSilent() && TakeAnsweredLists())
      CBoxPlayChange();  // opens the stream, or ends for a server without a play device
    return;
  }
  // While the server is away no device can play: its return opens the stream again. A stream
  // that is opening is none to judge yet.
  if (devices_.ServerAway || (opening_ && opening_->Busy())) return;
  if (!seams_.AudioOutputAlive || !seams_.OpensOutput() || context_.App().Progress) return;
  const bool silent = ServerSilent();
  if (streamOpenPending_ && !silent) OpenPendingStream();
  if (seams_.AudioOutputAlive()) {
    devices_.Lost = false;
    TellLatencyRaise();
    FollowPlayDevice();
    return;
  }
  // A stream that ended with its server is no lost device: the watch tells of the server.
  if (seams_.AudioServerAway && seams_.AudioServerAway()) return;
  if (silent) return;  // no stream is opened while the server may not answer
  const bool first = !devices_.Lost;
  devices_.Lost = true;
  HoldForSound();
  const std::string lost = devices_.InUse;
  if (!devices_.PlayChoice.IsDefault() && lost == devices_.PlayChoice.Name) devices_.ChoiceAway = true;
  devices_.ResumeWhenOpen = TPlayDevices::TResume::IfOpened;
  OpenOutput({""}, [this, lost, first](const TOutputOpened& opened) {
    const bool moved = opened.Opened == 0;
    if (moved) devices_.InUse.clear();
    // Before the message, which may wait for the user: the song plays on on the new device.
    ResumeAfterOpen(opened);
    // Without any play device the next ticks try the default again, until one is there.
    if (first) {
      TellDeviceChange(PlayDeviceLostMessage(lost, moved));
      context_.Dialogs().ShowMessage(PlayDeviceLostMessage(lost, moved));
    }
  });
}

void TAudioDevicesPart::FollowPlayDevice() {
  // The dialog shows a copy of the list, which OK takes back by index.
  if (host_.PropertiesShown()) return;
  const TDeviceListing listed = host_.ListedAudio(true);
  // Lists that show another listing than the latest are made again: entry 0 the default now,
  // every device by its name now (a device described alike came or went).
  // A server slow to answer is asked no more than before.
  const TDeviceListing inputs = ServerSilent() ? TDeviceListing{} : host_.ListedAudio(false);
  if ((!listed.empty() && NamesOf(ShownDevices(*list_)) != NamesOf(listed)) ||
      (!inputs.empty() && NamesOf(ShownDevices(*host_.RecordList())) != NamesOf(inputs)))
    RefillLists();
  // The device in use by its name now.
  if (const int at = EntryOf(listed, devices_.InUse); at >= 0) devices_.InUse = listed[static_cast<std::size_t>(at)].Name;
  TPlayDeviceView view;
  const int chosenAt = FindDeviceChoice(listed, -1, devices_.PlayChoice);
  if (chosenAt >= 0) devices_.PlayChoice = DeviceChoiceFor(listed, chosenAt, devices_.PlayChoice);
  view.Choice = devices_.PlayChoice.IsDefault() ? std::string() : devices_.PlayChoice.Name;
  view.ChoiceListed = chosenAt >= 0;
  if (!view.Choice.empty() && !view.ChoiceListed && !listed.empty()) devices_.ChoiceAway = true;
  view.ChoiceAway = devices_.ChoiceAway;
  view.InUse = devices_.InUse;
  view.PlaysOn = seams_.AudioOutputDevice ? seams_.AudioOutputDevice() : std::string();
  // The list as listed now, showing the device the sound goes to.
  const auto show = [this, listed](const std::string& device) {
    devices_.InUse = device;
    if (list_->findText(QString::fromStdString(device)) < 0 && !listed.empty()) FillDeviceList(*list_, listed);
    const int at = list_->findText(QString::fromStdString(device));
    if (at >= 0) SelectQuietly(list_, at);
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
      devices_.ChoiceAway = false;
      OpenOutput({view.Choice, ""}, [this, show, choice = view.Choice](const TOutputOpened& opened) {
        if (opened.Opened != 0) {
          // It could not take the sound: the default plays until the device comes back once more.
          devices_.InUse.clear();
          return;
        }
        show(choice);
        TellDeviceChange(PlayDeviceBackMessage(choice));
      });
      break;
  }
}

void TAudioDevicesPart::HoldForSound(bool keepSounding) {
  // The song stops where it is, with the audio file, the beat players and a take, so all go on
  // from there together: the program's own pause, which no effect or take refuses.
  if (!host_.SongRuns()) return;
  host_.PauseSong(keepSounding);
  devices_.PausedForServer = context_.App().Transport.Paused;
}

void TAudioDevicesPart::PlayOnAfterSound() {
  const auto held = [this] {
    return (devices_.PausedForServer && context_.App().Transport.Paused) || devices_.PlayWhenBack;
  };
  const auto playOn = [this, held] {
    // Asked again: a take that ended may have ended the song, and the user may have pressed
    // Pause or Stop meanwhile.
    const bool play = held();
    devices_.PausedForServer = devices_.PlayWhenBack = false;
    // Play waits for the new stream to play: the song's step and the file's frame go on together.
    if (play) host_.PlaySong();
  };
  if (!held()) return playOn();
  // A held take gets its input again first, and the song goes on with the take's first frame.
  host_.ReopenHeldTake(playOn);
}

void TAudioDevicesPart::SoundServerChanged(bool present) {
  if (!present) {
    if (devices_.ServerAway) return;
    devices_.ServerAway = true;
    // A stream that was opening waits for the server: the return opens one anew.
    if (opening_) opening_->Forget();
    devices_.ResumeWhenOpen = TPlayDevices::TResume::No;
    HoldForSound();
    context_.Dialogs().ShowNotice(kSoundServerAway);
    return;
  }
  if (!devices_.ServerAway) return;
  devices_.ServerAway = false;
  devices_.Lost = false;
  if (devices_.ListsPending) {
    // The start's lists: once they are read the stream opens, as at a start (else the watch's
    // next check takes them).
    if (TakeAnsweredLists()) CBoxPlayChange();
    return;
  }
  context_.Dialogs().CloseNotice();  // what it told is over
  RefillLists(true);
  if (!seams_.OpensOutput()) {
    PlayOnAfterSound();
    return;
  }
  streamOpenPending_ = false;
  // The device in use when it is back too, otherwise the server's default.
  const std::string device = list_->currentText().toStdString();
  std::vector<std::string> tries;
  if (!device.empty()) tries.push_back(device);
  tries.push_back("");
  devices_.ResumeWhenOpen = TPlayDevices::TResume::Always;
  OpenOutput(tries, [this, device](const TOutputOpened& opened) {
    if (opened.Opened == 0 && !device.empty())
      devices_.InUse = device;
    else if (opened.Opened >= 0)
      devices_.InUse.clear();
  });
}

}  // namespace qv
