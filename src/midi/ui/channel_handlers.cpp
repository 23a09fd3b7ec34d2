// The channel panel: choosing the current channel, the per-channel captions and the mode toggles.
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "app/ui/secondary_windows.h"
#include "window/ui/widgets.h"
#include "edit/edit_bracket.h"
#include "midi/channel_rules.h"
#include "song/note_names.h"
#include "song/song_lock.h"

namespace qv {
namespace {

QToolButton* ChannelButton(const TFormMain& f, int ch) {
  return f.Ctl<QToolButton>(QString("SpBtnCh%1").arg(ch).toLatin1().constData());
}

// A missing picture leaves the button with its caption; the toggle itself has changed anyway.
}  // namespace

int TFormMain::PanelChannel() const {
  for (int ch = 1; ch <= kChannels; ++ch)
    if (ChannelButton(*this, ch)->isChecked()) return ch;
  return 0;
}

void TFormMain::AllNotesOff() {
  AllNotesOff2();
  ResetKeys();
}

void TFormMain::AllNotesOff2() {
  if (FMidiOut) FMidiOut->SwitchAllNotesOff(App.FChannel);
}

void TFormMain::StatusCh(int n) {
  if (n < 1 || n > kChannels) return;
  AllNotesOff();
  App.FChannel = n;
  TChannel settings;
  {
    std::lock_guard lock(SongLock());
    settings = Song.Channels[n - 1];
  }
  App.iChInstr = settings.Instr;
  for (int ch = 1; ch <= kChannels; ++ch) ChannelButton(*this, ch)->setChecked(ch == n);
  // Each slider that moves runs its handler, which stores and sends on channel n.
  Ctl<QSlider>("TrackBarMVol")->setValue(-settings.Vol);
  Ctl<QSlider>("TrackBarMPan")->setValue(settings.Pan);
  Ctl<QSlider>("TrackBarMMod")->setValue(-settings.Mod);
  QToolButton* b = ChannelButton(*this, n);
  b->setText(QString::fromStdString(ChannelCaption(n, settings.Instr)));
  b->setToolTip(QString::fromStdString(ChannelHint(n, settings.Instr)));
}

void TFormMain::SpinChange() {
  const int c = Ctl<QSpinBox>("SpinEditCh")->value();
  App.FChannel = c;
  auto* group = Ctl<QComboBox>("CBoxGroup");
  auto* instr = Ctl<QComboBox>("CBoxMInstr");
  {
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
      program = Song.Channels[c - 1].Instr;
    }
    SelectQuietly(instr, ClampPos(program, 0, 127));
    CBoxMInstrChange();
  } else {
    instr->hide();
  }
  for (int k = 1; k <= kChannels; ++k)
    if (k != c) StatusCh(k);
  StatusCh(c);
}

void TFormMain::SpinEditChChange() {
  SpinChange();
  if (FMidiOut) FMidiOut->ResetAllControllers(App.FChannel);
}

void TFormMain::CBoxMInstrChange() {
  const int index = Ctl<QComboBox>("CBoxMInstr")->currentIndex();
  if (index < 0) return;
  if (FMidiOut) FMidiOut->SendProgramChange(App.FChannel, index);
  iInstrGroup = index;
  SelectQuietly(Ctl<QComboBox>("CBoxGroup"), index / 8);
}

void TFormMain::SpBtnCh1Click(int tag) {
  if (App.Progress) return;
  TEditScope edit(*Bracket);
  // Centring the pitch sends the centre value to the channel being left.
  Ctl<QSlider>("TrackBarMPitch")->setValue(0);
  auto* spin = Ctl<QSpinBox>("SpinEditCh");
  if (spin->value() == tag + 1) {
    SpinEditChChange();
  } else {
    spin->setValue(tag + 1);
  }
  if (FMidiOut) {
    FMidiOut->SendProgramChange(App.FChannel, std::max(0, Ctl<QComboBox>("CBoxMInstr")->currentIndex()));
    FMidiOut->SendModulationWheelChangeHR(App.FChannel, ModFromPos(Ctl<QSlider>("TrackBarMMod")->value()));
    FMidiOut->SendPanChange(App.FChannel, PanFromPos(Ctl<QSlider>("TrackBarMPan")->value()));
  }
}

void TFormMain::SpBtnCh1DblClick(int tag) {
  if (App.Progress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  App.Undo.WriteUndoProj = false;
  const bool instruments = tag != 9;
  for (const char* name : {"CBoxMInstr", "LblMInstr"})
    if (auto* w = FormProp->findChild<QWidget*>(name)) w->setVisible(instruments);
  FormProp->exec();
  App.Undo.WriteUndoProj = true;
}

void TFormMain::SpBtnNotesOffClick() { AllNotesOff(); }

void TFormMain::Velocity() {
  TEditScope edit(*Bracket);
  auto* b = Ctl<QToolButton>("SpBtnVelocity");
  SetGlyph(b, b->isChecked() ? "Vel.bmp" : "VelNot.bmp");
}

void TFormMain::EnableBtns() {
  TEditScope edit(*Bracket);
  auto* b = Ctl<QToolButton>("SpBtnChSelect");
  const bool select = b->isChecked();
  for (int ch = 1; ch <= kChannels; ++ch) ChannelButton(*this, ch)->setEnabled(!select);
  SetGlyph(b, select ? "ChSelectNot.bmp" : "ChSelect.bmp");
}

}  // namespace qv
