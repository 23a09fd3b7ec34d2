// The Properties button, OK's hand-over and the staged apply, one group a tick of TimerProp.
#include "app/ui/prop_staging.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "soundserver/ui/audio_devices_part.h"
#include "app/ui/form_main.h"
#include "app/ui/sync_host.h"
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

// The staged apply reaches the window through this host. OK and each tick make a new one on the
// stack, so nothing may be kept in it; the busy-cursor flag is therefore a reference to the member
// of TPropStaging, which outlasts it.
class TPropApplyHost final : public IPropApplyHost {
 public:
  TPropApplyHost(TFormMain& f, bool& busyCursor) : f_(f), busyCursor_(busyCursor) {}
  bool ClockRunning() const override { return f_.TimerMain->isActive(); }
  bool MidiOutOpen() const override { return f_.FMidiOut != nullptr; }
  void PressStop() override { f_.Transport().SpBtnStopClick(); }
  void AllChannelsNotesOff() override {
    // FMidiOut is used without a test, so MidiOutOpen() has to be true before this is called.
    for (int ch = 1; ch <= kChannels; ++ch) f_.FMidiOut->SwitchAllNotesOff(ch);
  }
  void ResetKeys() override { f_.Channels().ResetKeys(); }
  void StartTimer() override { f_.PropApply().StartPropTimer(); }
  void StopTimer() override { f_.PropApply().TimerProp->stop(); }
  void SetBusyCursor(bool busy) override {
    // Qt stacks override cursors. Two sets followed by one restore would leave the wait cursor on,
    // so a call that changes nothing must not reach Qt.
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  void ApplyStage(TPropStage stage) override { f_.PropApply().ApplyPropStageNow(stage); }
  void WritePropFile() override { f_.WritePropFile(); }
  bool EffectActive() const override { return f_.FormVstEff && f_.FormVstEff->EffectActive(); }
  void ReopenEffect() override {
    if (f_.FormVstEff) f_.FormVstEff->ReopenEffect();
  }
  void ArmUndo() override { f_.Bracket->End(); }
  void ShowError(const std::string& text) override { f_.Dialogs().ShowMessage(text); }
  void PressRec() override {
    TFormMain* f = &f_;
    // Runs from the event loop after the current call has returned. The window's pointer is
    // captured, not this host, which is gone by then; as the timer's context the window also
    // cancels the call if it ends first.
    QTimer::singleShot(0, f, [f] { f->Record().SpBtnRecClick(); });
  }

 private:
  TFormMain& f_;
  bool& busyCursor_;
};

// Sets a main-window list to its twin's index without running its handler.
void TakeIndex(QComboBox* live, const QComboBox* twin) { SelectQuietly(live, twin->currentIndex()); }

// A list of the record format, taken from its twin: its handler runs as for a choice.
void TakeRecordFormat(TRecordPart& record, const TFormProp& dialog, TPropStage stage) {
  // One row ties a stage to its live list, the twin in the dialog and the handler, so the three
  // format stages share one path. A stage without a row does nothing.
  struct TTwin {
    TPropStage stage;
    QComboBox* (TRecordPart::*live)() const;
    const QComboBox* (TFormProp::*twin)() const;
    void (TRecordPart::*change)();
  };
  static constexpr TTwin kTwins[] = {
      {TPropStage::SampleRate, &TRecordPart::CBoxSRate, &TFormProp::CBoxSRate, &TRecordPart::CBoxSRateChange},
      {TPropStage::Bits, &TRecordPart::CBoxBits, &TFormProp::CBoxBits, &TRecordPart::CBoxBitsChange},
      {TPropStage::Buffer, &TRecordPart::CBoxBuffer, &TFormProp::CBoxBuffer, &TRecordPart::CBoxBufferChange},
  };
  for (const TTwin& t : kTwins)
    if (t.stage == stage) {
      // The index goes in quietly and the handler is called by hand, so it runs once, even when
      // the index was already the same.
      TakeIndex((record.*t.live)(), (dialog.*t.twin)());
      (record.*t.change)();
    }
}

// Channels count from 1 and the array from 0: channel 10 reads Channels[9]. The lock covers just
// this read; the caller gets a copy and sends to the device without holding it.
int CommittedProgram(const TFormMain& f, int channel) {
  std::lock_guard lock(SongLock());
  return f.Song.Channels[channel - 1].Instr;
}

}  // namespace

TPropStaging::TPropStaging(TFormMain& form) : QObject(&form), f_(form) {
  TimerProp = new QTimer(this);
  TimerProp->setObjectName("TimerProp");
  TimerProp->setInterval(100);
  connect(TimerProp, &QTimer::timeout, this, [this] { Guarded(&f_, [this] { TimerPropTimer(); }); });
  auto open = [this] { Guarded(&f_, [this] { SpBtnPropClick(); }); };
  connect(f_.Controls().SpBtnProp, &QToolButton::clicked, this, open);
  connect(f_.Controls().MenuViewProp, &QAction::triggered, this, open);
}

bool TPropStaging::Running() const { return TimerProp->isActive(); }
TPropChoice TPropStaging::LiveChoice() const { return PropChoiceOf(f_.LiveSettings()); }

void TPropStaging::SpBtnPropClick() {
  if (f_.App.Progress || f_.App.AddProgress) {
    f_.Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  // exec() serves events until the dialog closes, so another request can arrive meanwhile; it is
  // ignored.
  if (f_.FormProp->isVisible()) return;
  if (!f_.Transport().PlayDown()) f_.FormProp->ShowInstrumentList(true);
  f_.FormProp->exec();
}

void TPropStaging::PropertiesOK() {
  TPropApplyHost host(f_, busyCursor_);
  // The qv:: is needed: inside this method the plain name finds the method itself, not the free
  // function.
  qv::PropertiesOK(f_.App, host);
}

void TPropStaging::StartPropTimer() {
  // Starting a running QTimer begins its interval again, which would put off the tick already due.
  if (!TimerProp->isActive()) TimerProp->start();
}

void TPropStaging::TimerPropTimer() {
  TPropApplyHost host(f_, busyCursor_);
  PropApplyTick(TimerPropTag, f_.App, host);
}

void TPropStaging::SetMainChannel(int channel) {
  auto* spin = f_.Channels().SpinEditCh();
  // A spin box emits valueChanged only for a new value. At 3, a request for 3 calls the handler
  // directly, while a request for 4 leaves it to the signal.
  if (spin->value() == channel)
    f_.Channels().SpinEditChChange();
  else
    spin->setValue(channel);
}

void TPropStaging::ApplyPropStageNow(TPropStage stage) {
  TFormProp& dialog = *f_.FormProp;
  TMidiDevicesPart& midi = f_.MidiDevices();
  switch (stage) {
    case TPropStage::MidiOut: {
      // The device changes before anything is sent. FMidiOut is then read afresh for each channel
      // below, as it may have been replaced or be null.
      TakeIndex(midi.CBoxMOut(), dialog.CBoxMOut());
      midi.CBoxMOutChange();
      // Each channel its own program; the list shows none on channel 10, so the song's is sent.
      for (int n = 1; n <= kChannels; ++n) {
        SetMainChannel(n);
        if (f_.FMidiOut) f_.FMidiOut->SendProgramChange(f_.App.FChannel, CommittedProgram(f_, n));
      }
      for (int t = 1; t <= kNoteTracks; ++t) f_.Tracks().Spin1ChChange(t);
      // The loop above leaves the window on channel kChannels, so the dialog's channel is set
      // after it, and its program shown last.
      const int c = dialog.Choice().Channel;
      SetMainChannel(c);
      SelectQuietly(midi.CBoxMInstr(), CommittedProgram(f_, c));
      f_.Channels().CBoxMInstrChange();
      f_.Sync().Apply(f_.Sync().Hub().Settings());  // the clock goes to the new device
      break;
    }
    case TPropStage::MidiIn: {
      auto* live = midi.CheckBoxMIn();
      const QListWidget* twin = dialog.CheckBoxMIn();
      {
        // Each setCheckState would emit a signal of its own. With the list blocked, the handler
        // runs once, after this scope, on the complete set of ticks.
        const QSignalBlocker block(live);
        // The shorter list sets the range: with 3 live rows and 2 twins it starts at 1, and the
        // third row keeps its tick. An empty list gives -1 and no pass.
        for (int i = std::min(live->count(), twin->count()) - 1; i >= 0; --i)
          live->item(i)->setCheckState(twin->item(i)->checkState());
      }
      midi.CheckBoxMInClickCheck();
      break;
    }
    case TPropStage::SampleRate:
    case TPropStage::Bits:
    case TPropStage::Buffer:
      TakeRecordFormat(f_.Record(), dialog, stage);
      break;
    case TPropStage::PlayDevice: {
      // The latency first: a new device opens at it, the same device opens again for it.
      TAudioDevicesPart& devices = f_.AudioDevices();
      const bool latencyChanged = devices.SetLatencyChoice(dialog.LatencyChoice());
      // The reopening for latency is left out when ApplyPlayChoice returns true, so a change of
      // both device and latency does not open the stream a second time.
      if (!devices.ApplyPlayChoice(dialog.CBoxPlay()->currentIndex()) && latencyChanged) devices.ReopenForLatency(false);
      break;
    }
    case TPropStage::RecDevice:
      f_.AudioDevices().ApplyRecordChoice(dialog.CBoxRec()->currentIndex());
      break;
    case TPropStage::End:
      break;
  }
}

}  // namespace qv
