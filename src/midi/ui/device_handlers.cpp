// The live MIDI device settings: the output device, the inputs ticked and the instrument group.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QSpinBox>
#include <exception>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "midi/device_change.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::SilenceAllChannels() {
  if (!FMidiOut) return;
  for (int ch = 1; ch <= kChannels; ++ch) FMidiOut->SwitchAllNotesOff(ch);
}

void TFormMain::CBoxMOutChange() {
  auto* list = Ctl<QComboBox>("CBoxMOut");
  const int index = list->currentIndex();
  if (index < 0) return;
  Channels().AllNotesOff();
  // Every channel of the device left, so that no note of a strum or a held key hangs there.
  SilenceAllChannels();
  IMWMIDIOut* out = services_.MidiOut ? services_.MidiOut(index) : nullptr;
  if (!out) {
    // The device in use stays, and the list says so.
    SelectQuietly(list, midiOutInUse_ < list->count() ? midiOutInUse_ : -1);
    throw EMWMIDIError("The MIDI output device \"" + list->itemText(index).toStdString() +
                       "\" could not be opened.");
  }
  FMidiOut = out;
  midiOutInUse_ = index;
  WatchMidiOut();
  TChannelSettings channels;
  {
    std::lock_guard lock(SongLock());
    channels = Song.Channels;
  }
  ApplyChannelProgramsToNewDevice(*FMidiOut, channels);
  App.FChannel = Channels().SpinChannel();
  Channels().SpinEditChChange();
}

void TFormMain::WatchMidiOut() {
  if (!services_.MidiOutStatus) return;
  if (!timerMidiOut_) {
    timerMidiOut_ = new QTimer(this);
    timerMidiOut_->setObjectName("TimerMidiOut");
    timerMidiOut_->setInterval(500);
    connect(timerMidiOut_, &QTimer::timeout, this, &TFormMain::TimerMidiOutTimer);
  }
  midiOutPlayed_ = false;
  // The synthesiser always plays: only another device is watched.
  if (midiOutInUse_ > 0)
    timerMidiOut_->start();
  else
    timerMidiOut_->stop();
  TimerMidiOutTimer();
}

void TFormMain::TimerMidiOutTimer() {
  const std::string status = midiOutInUse_ > 0 ? services_.MidiOutStatus(midiOutInUse_) : std::string();
  if (status == midiOutStatus_) {
    if (status.empty()) midiOutPlayed_ = true;
    return;
  }
  auto* mess = Ctl<QLabel>("PanelMess");
  if (!status.empty())
    mess->setText(QString::fromStdString(status));
  else if (mess->text() == QString::fromStdString(midiOutStatus_))
    mess->clear();
  midiOutStatus_ = status;
  if (!status.empty() || !midiOutPlayed_ || !FMidiOut) {
    midiOutPlayed_ = midiOutPlayed_ || status.empty();
    return;
  }
  // Back after its server's return: the device there is new to the song's channels.
  TChannelSettings channels;
  {
    std::lock_guard lock(SongLock());
    channels = Song.Channels;
  }
  try {
    ApplyChannelProgramsToNewDevice(*FMidiOut, channels);
  } catch (const std::exception&) {
  }
}

void TFormMain::CheckBoxMInClickCheck() {
  auto* inputs = Ctl<QListWidget>("CheckBoxMIn");
  if (!Devices.SetMidiInOpen) return;
  // Every device gets its turn; one that cannot be opened is unticked, so the file keeps no
  // device that is not open.
  std::string errors;
  for (int i = inputs->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = inputs->item(i);
    try {
      Devices.SetMidiInOpen(i, item->checkState() == Qt::Checked);
    } catch (const std::exception& e) {
      const QSignalBlocker block(inputs);
      item->setCheckState(Qt::Unchecked);
      errors += (errors.empty() ? "" : "\n") + std::string(e.what());
    }
  }
  if (!errors.empty()) Dialogs().ShowMessage(errors);
}

void TFormMain::CBoxGroupChange() {
  const int group = Ctl<QComboBox>("CBoxGroup")->currentIndex();
  if (group >= 0) SelectQuietly(Ctl<QComboBox>("CBoxMInstr"), 8 * group);
}

}  // namespace qv
