// The channel panel: choosing the current channel, the per-channel captions and the mode toggles.
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "edit/edit_bracket.h"
#include "midi/channel_rules.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "platform/dialogs.h"
#include "song/note_names.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

// Gives a 1-based channel, or 0 when no button is down, so test for 0 before indexing with it.
int TChannelPart::PanelChannel() const {
  for (int ch = 1; ch <= kChannels; ++ch)
    if (channelButtons_[ch - 1]->isChecked()) return ch;
  return 0;
}

void TChannelPart::AllNotesOff() {
  AllNotesOff2();
  ResetKeys();
}

void TChannelPart::AllNotesOff2() {
  if (IMWMIDIOut* out = host_.MidiOut()) out->SwitchAllNotesOff(context_.App().FChannel);
}

void TChannelPart::StatusCh(int n) {
  if (n < 1 || n > kChannels) return;
  // Must run before FChannel changes: AllNotesOff2 sends to FChannel, so the channel being left is
  // silenced, not n.
  AllNotesOff();
  TAppState& app = context_.App();
  app.FChannel = n;
  TChannel settings;
  {
    std::lock_guard lock(SongLock());
    settings = context_.Song().Channels[n - 1];
  }
  app.iChInstr = settings.Instr;
  for (int ch = 1; ch <= kChannels; ++ch) channelButtons_[ch - 1]->setChecked(ch == n);
  // Each slider that moves runs its handler, which stores and sends on channel n.
  volume_->setValue(-settings.Vol);
  pan_->setValue(settings.Pan);
  // Modulation, like volume, is held negated on its slider: Mod 40 puts it at -40. Pan goes in
  // unchanged.
  mod_->setValue(-settings.Mod);
  QToolButton* b = channelButtons_[n - 1];
  b->setText(QString::fromStdString(ChannelCaption(n, settings.Instr)));
  b->setToolTip(QString::fromStdString(ChannelHint(n, settings.Instr)));
}

void TChannelPart::SpinChange() {
  const int c = channel_->value();
  context_.App().FChannel = c;
  QComboBox* group = &host_.GroupList();
  QComboBox* instr = &host_.InstrumentList();
  {
    // Clearing and refilling the list moves its current index, which would otherwise signal a
    // group change nobody made.
    const QSignalBlocker block(group);
    group->clear();
    if (c != 10) {
      for (const auto& g : InstrumentGroups()) group->addItem(QString::fromStdString(g));
    } else {
      group->addItem(kCh10Percussion);
      group->setCurrentIndex(0);
    }
  }
  if (c != 10) {
    instr->show();
    int program;
    {
      std::lock_guard lock(SongLock());
      program = context_.Song().Channels[c - 1].Instr;
    }
    SelectQuietly(instr, ClampPos(program, 0, 127));
    // Called after the selection because it reads the program to send from the list's current
    // index.
    CBoxMInstrChange();
  } else {
    instr->hide();
  }
  // Each StatusCh call makes its channel the current one, so c has to come last. With c = 3 the
  // order is 1, 2, 4 to 16, then 3, and the sliders and FChannel end on 3.
  for (int k = 1; k <= kChannels; ++k)
    if (k != c) StatusCh(k);
  StatusCh(c);
}

void TChannelPart::SpinEditChChange() {
  SpinChange();
  if (IMWMIDIOut* out = host_.MidiOut()) out->ResetAllControllers(context_.App().FChannel);
}

void TChannelPart::CBoxMInstrChange() {
  const int index = host_.InstrumentList().currentIndex();
  if (index < 0) return;
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendProgramChange(context_.App().FChannel, index);
  iInstrGroup = index;
  // A group covers eight programs, so program 26 shows group 3; CBoxGroupChange goes the other way
  // with 8 * group.
  SelectQuietly(&host_.GroupList(), index / 8);
}

void TChannelPart::SpBtnCh1Click(int tag) {
  TAppState& app = context_.App();
  if (app.Progress) return;
  TEditScope edit(context_.Bracket());
  // Centring the pitch sends the centre value to the channel being left.
  pitch_->setValue(0);
  // The tag is 0-based, the spin edit 1-based. Setting the spin edit to the value it already has
  // emits nothing, so a click on the current channel runs the handler directly; any other click
  // reaches it through valueChanged.
  if (channel_->value() == tag + 1) {
    SpinEditChChange();
  } else {
    channel_->setValue(tag + 1);
  }
  // A slider that already stood at the new channel's value did not move and so sent nothing;
  // modulation and pan are sent here in any case. With no instrument selected the index is -1, and
  // program 0 goes out.
  if (IMWMIDIOut* out = host_.MidiOut()) {
    out->SendProgramChange(app.FChannel, std::max(0, host_.InstrumentList().currentIndex()));
    out->SendModulationWheelChangeHR(app.FChannel, ModFromPos(mod_->value()));
    out->SendPanChange(app.FChannel, PanFromPos(pan_->value()));
  }
}

void TChannelPart::SpBtnCh1DblClick(int tag) {
  TAppState& app = context_.App();
  if (app.Progress) {
    context_.Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  app.Undo.WriteUndoProj = false;
  // Tag 9 is channel 10, the percussion channel, for which the dialog is opened with instruments
  // false.
  host_.ShowChannelProperties(tag != 9);
  app.Undo.WriteUndoProj = true;
}

void TChannelPart::SpBtnNotesOffClick() { AllNotesOff(); }

void TChannelPart::Velocity() {
  TEditScope edit(context_.Bracket());
  ShowVelocityPicture();
}

void TChannelPart::EnableBtns() {
  TEditScope edit(context_.Bracket());
  const bool select = chSelect_->isChecked();
  // The buttons can be clicked only while the toggle is up.
  for (QToolButton* b : channelButtons_) b->setEnabled(!select);
  ShowChSelectPicture();
}

void TChannelPart::ShowVelocityPicture() {
  host_.ShowGlyph(*velocity_, velocity_->isChecked() ? "Vel.bmp" : "VelNot.bmp");
}

void TChannelPart::ShowChSelectPicture() {
  host_.ShowGlyph(*chSelect_, chSelect_->isChecked() ? "ChSelectNot.bmp" : "ChSelect.bmp");
}

void TChannelPart::ShowTogglePictures() {
  ShowVelocityPicture();
  ShowChSelectPicture();
}

}  // namespace qv
