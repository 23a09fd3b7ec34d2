// The live MIDI device settings: the output device, the inputs ticked and the instrument group.
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <exception>
#include <mutex>

#include "app/ui/form_main.h"
#include "app/ui/widgets.h"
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
  AllNotesOff();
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
  TChannelSettings channels;
  {
    std::lock_guard lock(SongLock());
    channels = Song.Channels;
  }
  ApplyChannelProgramsToNewDevice(*FMidiOut, channels);
  App.FChannel = Ctl<QSpinBox>("SpinEditCh")->value();
  SpinEditChChange();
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
