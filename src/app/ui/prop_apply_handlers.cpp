// The Properties button, OK's hand-over and the staged apply with its two timers.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "soundserver/ui/audio_devices_part.h"
#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "app/ui/form_prop.h"
#include "window/ui/main_bracket.h"
#include "app/ui/secondary_windows.h"
#include "window/ui/widgets.h"
#include "app/ui/form_guarded.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// Carries the choices of the Properties dialog into the main window, stage by stage. OK and each
// tick of TimerProp build a short-lived host over the form and hand it to the apply logic, which
// calls back through it to stop playing, run a stage or show an error. A stage takes the dialog's
// value over and then runs the handler that acts on it. Whatever must last from one tick to the
// next is kept in the form, since the host is gone when the call returns.
class TPropApplyHost final : public IPropApplyHost {
 public:
  TPropApplyHost(TFormMain& f, bool& busyCursor) : f_(f), busyCursor_(busyCursor) {}
  bool ClockRunning() const override { return f_.TimerMain->isActive(); }
  bool MidiOutOpen() const override { return f_.FMidiOut != nullptr; }
  void PressStop() override { f_.Transport().SpBtnStopClick(); }
  void AllChannelsNotesOff() override {
    // FMidiOut is used unchecked here, so MidiOutOpen must have answered true before this is
    // called.
    for (int ch = 1; ch <= kChannels; ++ch) f_.FMidiOut->SwitchAllNotesOff(ch);
  }
  void ResetKeys() override { f_.Channels().ResetKeys(); }
  void StartTimer() override { f_.StartPropTimer(); }
  void StopTimer() override { f_.TimerProp->stop(); }
  void SetBusyCursor(bool busy) override {
    // Qt stacks override cursors, so each one set needs exactly one restore. Calls with true,
    // true, false push one and pop one.
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  void ApplyStage(TPropStage stage) override { f_.ApplyPropStageNow(stage); }
  void WritePropFile() override { f_.WritePropFile(); }
  bool EffectActive() const override { return f_.FormVstEff && f_.FormVstEff->EffectActive(); }
  void ReopenEffect() override {
    if (f_.FormVstEff) f_.FormVstEff->ReopenEffect();
  }
  void ArmUndo() override { f_.Bracket->End(); }
  void ShowError(const std::string& text) override { f_.Dialogs().ShowMessage(text); }
  void PressRec() override {
    TFormMain* f = &f_;
    // Runs from the event loop once the current call has returned. The form's pointer is captured,
    // not the host, which no longer exists by then; with the form as context, the call is dropped
    // if the form is destroyed first.
    QTimer::singleShot(0, f, [f] { f->Record().SpBtnRecClick(); });
  }

 private:
  TFormMain& f_;
  bool& busyCursor_;
};

// The entry the dialog's twin of a main-window list shows.
int DialogIndex(TFormMain& f, const char* name) { return f.FormProp->findChild<QComboBox*>(name)->currentIndex(); }

// Sets a main-window list to the dialog's index without running its handler.
void TakeIndex(TFormMain& f, const char* name) { SelectQuietly(f.Ctl<QComboBox>(name), DialogIndex(f, name)); }

// Channels count from 1 and the array from 0, so channel 10 reads entry 9. The program is copied
// out under the song lock, which is released before the caller sends anything.
int CommittedProgram(const TFormMain& f, int channel) {
  std::lock_guard lock(SongLock());
  return f.Song.Channels[channel - 1].Instr;
}

}  // namespace

void TFormMain::InitPropApply() {
  TimerProp = new QTimer(this);
  TimerProp->setObjectName("TimerProp");
  // A repeating tick every 100 ms, not started here: StartPropTimer sets it going and the host's
  // StopTimer ends it.
  TimerProp->setInterval(100);
  connect(TimerProp, &QTimer::timeout, this, [this] { Guarded(this, [this] { TimerPropTimer(); }); });
  AudioDevices().StartWatch();
  auto open = [this] { Guarded(this, [this] { SpBtnPropClick(); }); };
  connect(Ctl<QToolButton>("SpBtnProp"), &QToolButton::clicked, this, open);
  if (auto* menu = findChild<QAction*>("MenuViewProp")) connect(menu, &QAction::triggered, this, open);
}

TPropChoice TFormMain::LivePropChoice() const { return PropChoiceOf(LiveSettings()); }

void TFormMain::SpBtnPropClick() {
  if (App.Progress || App.AddProgress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (FormProp->isVisible()) return;
  // These two are only ever made visible here; with Play down they are left as they are.
  if (!Ctl<QToolButton>("SpBtnPlay")->isChecked())
    for (const char* name : {"CBoxMInstr", "LblMInstr"})
      FormProp->findChild<QWidget*>(name)->setVisible(true);
  FormProp->exec();
}

void TFormMain::PropertiesOK() {
  TPropApplyHost host(*this, busyCursor_);
  // The qualifier is needed: inside the method the plain name finds the member, not the free
  // function.
  qv::PropertiesOK(App, host);
}

void TFormMain::StartPropTimer() {
  // Starting a running QTimer again would begin its interval anew and put off the tick already
  // due.
  if (!TimerProp->isActive()) TimerProp->start();
}

void TFormMain::TimerPropTimer() {
  TPropApplyHost host(*this, busyCursor_);
  PropApplyTick(TimerPropTag, App, host);
}

void TFormMain::SetMainChannel(int channel) {
  auto* spin = Channels().SpinEditCh();
  // A spin box signals only a real change, so for an equal value the handler is called directly.
  if (spin->value() == channel)
    Channels().SpinEditChChange();
  else
    spin->setValue(channel);
}

void TFormMain::ApplyPropStageNow(TPropStage stage) {
  switch (stage) {
    case TPropStage::MidiOut: {
      TakeIndex(*this, "CBoxMOut");
      MidiDevices().CBoxMOutChange();
      // Each channel its own program; the list shows none on channel 10, so the song's is sent.
      for (int n = 1; n <= kChannels; ++n) {
        // The program change goes out on App.FChannel, not on n, so the channel has to be made
        // current first.
        SetMainChannel(n);
        if (FMidiOut) FMidiOut->SendProgramChange(App.FChannel, CommittedProgram(*this, n));
      }
      for (int t = 1; t <= kNoteTracks; ++t) Tracks().Spin1ChChange(t);
      const int c = FormProp->Choice().Channel;
      // The loop above left the last channel current; the dialog's choice is set now, and its
      // program is then shown quietly so that the handler runs once.
      SetMainChannel(c);
      SelectQuietly(MidiDevices().CBoxMInstr(), CommittedProgram(*this, c));
      Channels().CBoxMInstrChange();
      break;
    }
    case TPropStage::MidiIn: {
      auto* live = MidiDevices().CheckBoxMIn();
      const auto* dialog = FormProp->findChild<QListWidget*>("CheckBoxMIn");
      {
        // Blocked so that the ticks are copied as one set, with a single handler call after the
        // last.
        const QSignalBlocker block(live);
        // The two lists may differ in length: with 3 live entries and 2 in the dialog, entries 1
        // and 0 are copied and entry 2 keeps its tick. If either is empty, the loop starts at -1
        // and does nothing.
        for (int i = std::min(live->count(), dialog->count()) - 1; i >= 0; --i)
          live->item(i)->setCheckState(dialog->item(i)->checkState());
      }
      MidiDevices().CheckBoxMInClickCheck();
      break;
    }
    case TPropStage::SampleRate:
      TakeIndex(*this, "CBoxSRate");
      Record().CBoxSRateChange();
      break;
    case TPropStage::Bits:
      TakeIndex(*this, "CBoxBits");
      Record().CBoxBitsChange();
      break;
    case TPropStage::Buffer:
      TakeIndex(*this, "CBoxBuffer");
      Record().CBoxBufferChange();
      break;
    case TPropStage::PlayDevice:
      // Unlike the lists above, this one is not set here: the index in the dialog's copy is handed
      // on as it is, and likewise for the record device.
      AudioDevices().ApplyPlayChoice(DialogIndex(*this, "CBoxPlay"));
      break;
    case TPropStage::RecDevice:
      AudioDevices().ApplyRecordChoice(DialogIndex(*this, "CBoxRec"));
      break;
    case TPropStage::End:
      break;
  }
}

}  // namespace qv
