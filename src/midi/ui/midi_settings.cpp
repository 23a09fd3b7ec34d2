// The properties' settings as the channel panel and the MIDI device controls show them.
#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "midi/ui/channel_part.h"
#include "midi/ui/midi_devices_part.h"
#include "window/prop_settings.h"
#include "window/ui/widgets.h"

namespace qv {

// Changes only what the list shows; no device is opened here.
bool TMidiDevicesPart::SelectMidiOut(int index) {
  if (index < 0 || index >= out_->count()) return false;
  SelectQuietly(out_, index);
  return true;
}

// The vector must hold at least as many entries as the list when the list has 1 to 20 inputs.
void TMidiDevicesPart::ShowInputTicks(const std::vector<bool>& ticked) {
  // The file keeps twenty ticks: a longer list keeps its own.
  if (inputs_->count() >= 1 && inputs_->count() <= 20)
    for (int i = inputs_->count() - 1; i >= 0; --i)
      inputs_->item(i)->setCheckState(ticked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  // Runs even when the ticks were left alone, so the inputs are opened or closed to match what the
  // list shows.
  CheckBoxMInClickCheck();
}

// The instrument is set on its own, not derived from the group: group 2 with instrument 19 stays
// 19, where CBoxGroupChange would choose 16.
void TMidiDevicesPart::SelectGroupAndInstrument(int group, int instr) {
  if (group < group_->count()) SelectQuietly(group_, group);
  if (instr < instr_->count()) SelectQuietly(instr_, instr);
}

void TMidiDevicesPart::KeepSettings(TPropSettings& s) const {
  // Without this a second call would append to the earlier ticks.
  s.MidiInTicked.clear();
  for (int i = 0; i < inputs_->count(); ++i) s.MidiInTicked.push_back(inputs_->item(i)->checkState() == Qt::Checked);
  s.MidiOut = out_->currentIndex();
  s.Group = group_->currentIndex();
  s.Instr = instr_->currentIndex();
}

void TChannelPart::ShowKeyboardChannel(int channel) {
  // The channel switch refreshes every channel button from the song's channels.
  if (channel_->value() == channel)
    SpinEditChChange();
  else
    channel_->setValue(channel);
}

void TChannelPart::ShowSettings(const TPropSettings& s) {
  velocity_->setChecked(s.Velocity);
  chSelect_->setChecked(s.ChSelect);
  // The channel buttons can be clicked only while channel selection is off.
  for (QToolButton* button : channelButtons_) button->setEnabled(!s.ChSelect);
  volume_->setValue(s.MVolPos);
  pan_->setValue(s.MPanPos);
  mod_->setValue(s.MModPos);
}

// The channel saved here is shown again by ShowKeyboardChannel, not by ShowSettings.
void TChannelPart::KeepSettings(TPropSettings& s) const {
  s.KeyboardChannel = channel_->value();
  s.MVolPos = volume_->value();
  s.MPanPos = pan_->value();
  s.MModPos = mod_->value();
}

void TChannelPart::FocusPan() { pan_->setFocus(); }

// The scroll bar limits a position outside its range to the nearest end.
void TChannelPart::ScrollKeyboardTo(int position) { keysScroll_->horizontalScrollBar()->setValue(position); }

}  // namespace qv
