// The play list and the stream it opens: every change closes the players and reopens the output
// stream on the device chosen, so the new device takes over while the song's files stay chosen.
#include "soundserver/ui/audio_devices_part.h"

#include <QComboBox>
#include <QTimer>
#include <utility>

#include "audio/output_latency.h"
#include "platform/dialogs.h"
#include "soundserver/ui/output_opening.h"
#include "window/app_state.h"
#include "window/prop_settings.h"
#include "window/ui/guarded.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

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

TAudioDevicesPart::TAudioDevicesPart(IWindowContext& context, IAudioDevicesHost& host, TDeviceSeams& seams)
    : TWindowPart(context, host), seams_(seams) {}

QComboBox* TAudioDevicesPart::BuildPlayList(QWidget* parent) {
  list_ = Named<QComboBox>(parent, "CBoxPlay");
  NameSettingControls({list_});
  return list_;
}

void TAudioDevicesPart::StartWatch() {
  timerWatch_ = new QTimer(&context_.Window());
  timerWatch_->setObjectName("TimerAudioWatch");
  timerWatch_->setInterval(2000);
  connect(timerWatch_, &QTimer::timeout, this, [this] { Guarded(context_.Dialogs(), [this] { TimerAudioWatchTimer(); }); });
  timerWatch_->start();
}

bool TAudioDevicesPart::FillStartList() {
  const std::vector<std::string> names = host_.AudioOutputNames();
  list_->clear();
  for (const auto& n : names) list_->addItem(QString::fromStdString(n));
  SelectQuietly(list_, names.empty() ? -1 : 0);
  if (!names.empty()) return true;
  // A server that does not answer is no machine without devices: the window waits for it.
  if (host_.ListingAnswered()) return false;
  devices_.ListsPending = true;
  return true;
}

bool TAudioDevicesPart::HasPlayDevice() const { return list_->currentIndex() >= 0; }

bool TAudioDevicesPart::SoundHeld() const {
  return devices_.ServerAway || (devices_.PausedForServer && context_.App().Transport.Paused);
}

void TAudioDevicesPart::ShowSettings(const TPropSettings& s) {
  // The device chosen where it is listed (by the server's name, then by the name shown), the
  // desktop's default when it is gone, which the status line tells; a file without names keeps
  // its index, "0" the default.
  std::string missing;
  const auto choose = [this, &missing](QComboBox* box, bool output, int index, const TDeviceChoice& kept,
                                       TDeviceChoice& choice) {
    if (const TDeviceListing listed = host_.ListedAudio(output); !listed.empty()) FillDeviceList(*box, listed);
    const TDeviceListing shown = ShownDevices(*box);
    SelectQuietly(box, DeviceChoiceIndex(shown, index, kept));
    choice = kept.IsDefault() ? DeviceChoiceAt(shown, box->currentIndex(), shown) : DeviceChoiceFor(shown, index, kept);
    if (!kept.IsDefault() && FindDeviceChoice(shown, index, kept) < 0 && box->currentIndex() >= 0)
      missing += (missing.empty() ? "" : " ") + DeviceChangeMessage(output, TDeviceChange::Missing,
                                                                    box->currentText().toStdString(), kept.Name);
  };
  choose(list_, true, s.PlayDevice, {s.PlayDeviceName, s.PlayDeviceId}, devices_.PlayChoice);
  choose(host_.RecordList(), false, s.RecDevice, {s.RecDeviceName, s.RecDeviceId}, devices_.RecChoice);
  if (!missing.empty()) TellDeviceChange(missing, true);
  host_.RecordListChanged();
  (void)SetLatencyChoice(s.OutputLatency);  // the stream has not opened yet
  // The stream opens on the device the properties name just after the window's first paint:
  // connecting to the sound server took a good part of the start.
  streamOpenPending_ = true;
}

void TAudioDevicesPart::KeepSettings(TPropSettings& s) const {
  s.PlayDevice = list_->currentIndex();
  s.PlayDeviceName = devices_.PlayChoice.Name;
  s.PlayDeviceId = devices_.PlayChoice.Id;
  s.RecDeviceName = devices_.RecChoice.Name;
  s.RecDeviceId = devices_.RecChoice.Id;
  s.OutputLatency = latencyChoice_;
}

bool TAudioDevicesPart::SetLatencyChoice(unsigned choice) {
  choice = IsLatencyChoice(choice) ? choice : kLatencyAutomatic;
  const bool changed = choice != latencyChoice_;
  latencyChoice_ = choice;
  if (seams_.SetOutputLatency) seams_.SetOutputLatency(choice);
  return changed;
}

void TAudioDevicesPart::ReopenForLatency(bool raised) {
  // Not before the start's open nor while another open is under way: each takes the latency.
  if (streamOpenPending_ || devices_.InUse.empty() || (opening_ && opening_->Busy())) return;
  if (!seams_.OpensOutput() || devices_.ServerAway || devices_.Lost || ServerSilent()) return;
  // The device stays: its notes sound on over the open, the song held where it was.
  HoldForSound(true);
  devices_.ResumeWhenOpen = TPlayDevices::TResume::IfOpened;
  OpenOutput({devices_.InUse, ""}, [this, raised](const TOutputOpened& opened) {
    if (opened.Opened == 1) devices_.InUse.clear();  // only the default opened
    if (raised && opened.Opened >= 0) context_.ShowStatus(LatencyRaisedMessage(OutputLatencyInForce()));
  });
}

unsigned TAudioDevicesPart::OutputLatencyInForce() const {
  return seams_.OutputLatencyInForce ? seams_.OutputLatencyInForce() : 0;
}

void TAudioDevicesPart::TellLatencyRaise() {
  if (!seams_.OutputLatencyRaises) return;
  const int raises = seams_.OutputLatencyRaises();
  if (raises == latencyRaisesTold_) return;
  // Fewer than told: a new choice started the count anew.
  if (raises > latencyRaisesTold_) ReopenForLatency(true);
  latencyRaisesTold_ = raises;
}

void TAudioDevicesPart::KeepFileIndices(TPropSettings& s) const {
  // The lists shown may be older than the desktop's present default.
  s.PlayDevice = DeviceChoiceFileIndex(host_.ListedAudio(true), devices_.PlayChoice, s.PlayDevice);
  s.RecDevice = DeviceChoiceFileIndex(host_.ListedAudio(false), devices_.RecChoice, s.RecDevice);
}

namespace {

// A device list takes the dialog's entry quietly; another entry than before is the user's new
// choice. Returns whether it was.
bool TakeDeviceIndex(QComboBox& box, int index, const TDeviceListing& listed, TDeviceChoice& choice) {
  const int before = box.currentIndex();
  SelectQuietly(&box, index);
  if (box.currentIndex() == before) return false;
  choice = DeviceChoiceAt(ShownDevices(box), box.currentIndex(), listed);
  return true;
}

}  // namespace

bool TAudioDevicesPart::ApplyPlayChoice(int index) {
  const TDeviceChoice before = devices_.PlayChoice;
  TakeDeviceIndex(*list_, index, host_.ListedAudio(true), devices_.PlayChoice);
  // The stream is reopened only for another device: an unchanged one plays on untouched.
  const std::string chosen = list_->currentText().toStdString();
  if (chosen == devices_.InUse && !devices_.InUse.empty() && !devices_.Lost) return false;
  devices_.ChoiceBeforeApply = before;  // back, should the device not open
  CBoxPlayChange();
  devices_.ChoiceBeforeApply.reset();
  return true;
}

void TAudioDevicesPart::ApplyRecordChoice(int index) {
  QComboBox* rec = host_.RecordList();
  const bool changed = TakeDeviceIndex(*rec, index, host_.ListedAudio(false), devices_.RecChoice);
  host_.RecordListChanged();
  if (changed && rec->currentIndex() >= 0)
    TellDeviceChange(DeviceChangeMessage(false, TDeviceChange::Chosen, host_.RecordDevice()));
}

void TAudioDevicesPart::TellDeviceChange(const std::string& text, bool againWhenOpen) {
  context_.ShowStatus(text);
  devices_.TellWhenOpen = againWhenOpen ? text : std::string();
}

void TAudioDevicesPart::OpenPendingStream() {
  if (streamOpenPending_) CBoxPlayChange();
}

void TAudioDevicesPart::CBoxPlayChange() {
  streamOpenPending_ = false;  // whichever opens first, the start's open or the user's choice
  if (list_->currentIndex() < 0) {
    if (devices_.ListsPending) return;  // the server's answer opens the stream
    host_.EndForNoDevice();
    return;
  }
  const std::string device = list_->currentText().toStdString();
  if (seams_.CloseTrackPlayers) seams_.CloseTrackPlayers();
  if (!seams_.OpensOutput()) {
    devices_.InUse = device;
    return;
  }
  // A server that does not answer would hold the window: its return opens the device chosen,
  // and one that was only slow gets the open at the next check.
  if (devices_.ServerAway) return;
  if (ServerSilent()) {
    streamOpenPending_ = true;
    return;
  }
  // The device in use before stays when the new one fails; when even that one fails, the
  // default device plays.
  const std::string before = devices_.InUse;
  std::vector<std::string> tries{device};
  if (!before.empty() && before != device) tries.push_back(before);
  tries.push_back("");
  const std::optional<TDeviceChoice> choiceBefore = std::exchange(devices_.ChoiceBeforeApply, std::nullopt);
  OpenOutput(tries, [this, device, before, tries, choiceBefore](const TOutputOpened& opened) {
    if (opened.Opened == 0) {
      devices_.InUse = device;
      // The user's own choice: the status line says where the sound goes now.
      if (choiceBefore && device != before) TellDeviceChange(DeviceChangeMessage(true, TDeviceChange::Chosen, device));
      return;
    }
    if (opened.Opened > 0 && tries[static_cast<std::size_t>(opened.Opened)] == before) {
      SelectQuietly(list_, list_->findText(QString::fromStdString(before)));
      // A device that could not be opened is no choice: the one before plays on.
      if (choiceBefore) devices_.PlayChoice = *choiceBefore;
    } else if (opened.Opened > 0) {
      devices_.InUse.clear();
    }
    context_.Dialogs().ShowMessage("The audio play device \"" + device + "\" could not be opened: " + opened.Error);
  });
}

void TAudioDevicesPart::OpenOutput(std::vector<std::string> devices, std::function<void(const TOutputOpened&)> then) {
  if (!opening_) opening_ = new TOutputOpening(this);
  opening_->Open(seams_, std::move(devices), [this, then = std::move(then)](const TOutputOpened& opened) {
    Guarded(context_.Dialogs(), [&] {
      const std::string again = std::exchange(devices_.TellWhenOpen, std::string());
      then(opened);
      ResumeAfterOpen(opened);
      if (!again.empty() && opened.Opened >= 0) TellDeviceChange(again);
    });
  });
}

void TAudioDevicesPart::ResumeAfterOpen(const TOutputOpened& opened) {
  using TResume = TPlayDevices::TResume;
  const TResume resume = std::exchange(devices_.ResumeWhenOpen, TResume::No);
  if (resume == TResume::Always || (resume == TResume::IfOpened && opened.Opened >= 0)) PlayOnAfterSound();
}

}  // namespace qv
