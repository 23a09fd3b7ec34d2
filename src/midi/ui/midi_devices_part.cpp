// The live MIDI device settings: the output device, the inputs ticked and the instrument group.
#include "midi/ui/midi_devices_part.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <mutex>

#include "midi/device_change.h"
#include "midi/midi_out.h"
#include "platform/dialogs.h"
#include "song/note_names.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

TMidiDevicesPart::TMidiDevicesPart(IWindowContext& context, IMidiDevicesHost& host)
    : TWindowPart(context, host) {}

void TMidiDevicesPart::BuildSettings(QWidget* parent) {
  inputs_ = Named<QListWidget>(parent, "CheckBoxMIn");
  out_ = Named<QComboBox>(parent, "CBoxMOut");
  QStringList groups;
  for (const auto& g : InstrumentGroups()) groups << QString::fromStdString(g);
  group_ = ComboBox(parent, "CBoxGroup", groups, 0);
  QStringList instruments;
  for (const auto& i : InstrumentList()) instruments << QString::fromStdString(i);
  instr_ = ComboBox(parent, "CBoxMInstr", instruments, 0);
  NameSettingControls({inputs_, out_, group_, instr_});
}

void TMidiDevicesPart::SilenceAllChannels() {
  IMWMIDIOut* out = host_.MidiOut();
  if (!out) return;
  for (int ch = 1; ch <= kChannels; ++ch) out->SwitchAllNotesOff(ch);
}

void TMidiDevicesPart::UseMidiOut(int index) {
  midiOutInUse_ = index;
  WatchMidiOut();
}

// Not guarded: the staged apply that runs it shows the error, and the list is already back.
void TMidiDevicesPart::CBoxMOutChange() {
  const int index = out_->currentIndex();
  if (index < 0) return;
  host_.AllNotesOff();
  // Every channel of the device left, so that no note of a strum or a held key hangs there.
  SilenceAllChannels();
  IMWMIDIOut* out = host_.OpenMidiOut(index);
  if (!out) {
    // The device in use stays, and the list says so.
    SelectQuietly(out_, midiOutInUse_ < out_->count() ? midiOutInUse_ : -1);
    throw EMWMIDIError({EMidiError::OutNotOpened, out_->itemText(index).toStdString()});
  }
  host_.SetMidiOut(out);
  midiOutInUse_ = index;
  WatchMidiOut();
  TChannelSettings channels;
  {
    std::lock_guard lock(SongLock());
    channels = context_.Song().Channels;
  }
  ApplyChannelProgramsToNewDevice(*out, channels);
  context_.App().FChannel = host_.MainChannel();
  host_.MainChannelChanged();
}

void TMidiDevicesPart::WatchMidiOut() {
  if (!host_.WatchesMidiOut()) return;
  if (!timerMidiOut_) {
    // The window's child, so that it is found by its name as the window's other timers are.
    timerMidiOut_ = new QTimer(&context_.Window());
    timerMidiOut_->setObjectName("TimerMidiOut");
    timerMidiOut_->setInterval(500);
    connect(timerMidiOut_, &QTimer::timeout, this, &TMidiDevicesPart::TimerMidiOutTimer);
  }
  midiOutPlayed_ = false;
  // The synthesiser always plays: only another device is watched.
  if (midiOutInUse_ > 0)
    timerMidiOut_->start();
  else
    timerMidiOut_->stop();
  TimerMidiOutTimer();
}

void TMidiDevicesPart::TimerMidiOutTimer() {
  const std::string status = midiOutInUse_ > 0 ? host_.MidiOutStatus(midiOutInUse_) : std::string();
  if (status == midiOutStatus_) {
    if (status.empty()) midiOutPlayed_ = true;
    return;
  }
  if (!status.empty())
    context_.ShowStatus(status);
  else if (host_.StatusText() == QString::fromStdString(midiOutStatus_))
    host_.ClearStatus();
  midiOutStatus_ = status;
  IMWMIDIOut* out = host_.MidiOut();
  if (!status.empty() || !midiOutPlayed_ || !out) {
    midiOutPlayed_ = midiOutPlayed_ || status.empty();
    return;
  }
  // Back after its server's return: the device there is new to the song's channels.
  TChannelSettings channels;
  {
    std::lock_guard lock(SongLock());
    channels = context_.Song().Channels;
  }
  try {
    ApplyChannelProgramsToNewDevice(*out, channels);
  } catch (const std::exception&) {
  }
}

void TMidiDevicesPart::CheckBoxMInClickCheck() {
  if (!host_.OpensMidiIn()) return;
  // Every device gets its turn; one that cannot be opened is unticked, so the file keeps no
  // device that is not open.
  std::string errors;
  for (int i = inputs_->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = inputs_->item(i);
    try {
      host_.SetMidiInOpen(i, item->checkState() == Qt::Checked);
    } catch (const std::exception& e) {
      const QSignalBlocker block(inputs_);
      item->setCheckState(Qt::Unchecked);
      errors += (errors.empty() ? "" : "\n") + std::string(e.what());
    }
  }
  if (!errors.empty()) context_.Dialogs().ShowMessage(errors);
}

void TMidiDevicesPart::CBoxGroupChange() {
  const int group = group_->currentIndex();
  if (group >= 0) SelectQuietly(instr_, 8 * group);
}

}  // namespace qv
