// Recording: Record, Close recording, the record-device settings, the record level slider and
// the input meter. The order of the commands is in record/record_commands.cpp.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/ui/form_main.h"
#include "app/prop_apply.h"
#include "window/ui/main_bracket.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "audio/track0_player.h"
#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "midi/ui/guarded.h"
#include "song/song_lock.h"

namespace qv {
namespace {

constexpr int kMeterPollMs = 50;

class TFormRecordHost final : public IRecordHost {
 public:
  explicit TFormRecordHost(TFormMain& form) : f_(form) {}

  bool ClockRunning() const override { return f_.TimerMain->isActive(); }
  bool RecordDeviceChosen() const override { return f_.Ctl<QComboBox>("CBoxRec")->currentIndex() >= 0; }
  bool FileOpen() const override { return f_.RecordingFileOpen(); }
  bool FileExists(const std::string& path) const override {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }
  bool AudioFileOpen() const override { return f_.Track0Player && f_.Track0Player->IsOpen(); }
  bool StopDown() const override { return f_.Ctl<QToolButton>("SpBtnStop")->isChecked(); }

  TChosenFile AskRecFile(int filterIndex) override {
    TChosenFile chosen;
    chosen.FilterIndex = filterIndex;
    chosen.Name = f_.Dialogs().SaveFileFiltered(kRecDialogTitle, kRecFilter, f_.Folders.RecordDialogStart(),
                                                chosen.FilterIndex);
    f_.Folders.RememberRecordFolder(chosen.Name);
    return chosen;
  }
  TDlgAnswer Confirm(const std::string& question) override {
    return f_.Dialogs().Confirm(question, TDlgButtons::YesNoCancel);
  }
  void ShowMessage(const std::string& text) override { f_.Dialogs().ShowMessage(text); }

  void ShowLyricRunBusy() override {
    for (auto [name, down] : {std::pair{"SpBtnPlay", true}, {"SpBtnPause", false}, {"SpBtnStop", false}})
      f_.Ctl<QToolButton>(name)->setChecked(down);
    f_.Transport().ShowLed("ILLedPlay", true, "lime");
    f_.Transport().ShowLed("ILLedPause", false, "yellow");
    f_.Transport().ShowLed("ILLedStop", false, "aqua");
    ShowRec(false, false);
  }
  void ShowRec(bool down, bool lit) override {
    f_.Ctl<QToolButton>("SpBtnRec")->setChecked(down);
    f_.Transport().ShowLed("ILLedRec", lit, "red");
  }
  void ShowPanelMess(const std::string& text) override {
    f_.Ctl<QLabel>("PanelMess")->setText(QString::fromStdString(text));
  }
  void ShowProgress(int value) override {
    auto* bar = f_.Ctl<QProgressBar>("ProgressBar");
    bar->setValue(value);
    bar->repaint();
  }
  void ClearRecMeters() override {
    for (const char* g : {"GaugeRecVol1", "GaugeRecVol2"}) f_.Ctl<QProgressBar>(g)->setValue(0);
  }
  void SetBusyCursor(bool busy) override {
    if (busy) {
      if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
  }

  void ApplyRecordFormat() override {
    f_.CBoxSRateChange();
    f_.CBoxBitsChange();
  }
  std::string StartRecorder(const std::string& file, const std::string& ext) override {
    TRecordSettings s;
    s.File = file;
    s.Ext = ext;
    s.SampleRate = static_cast<unsigned>(f_.Rec.Format.SampleRate);
    s.Bits = f_.Rec.Format.Bits;
    s.BufferFrames = static_cast<unsigned>(f_.Rec.iBufSize);
    s.Device = f_.Rec.Device;
    s.RescueFolder = f_.Folders.DefaultRecordFolder();
    TRecorder& r = f_.Recorder();
    r.SetLevel(RecLevel(f_.Ctl<QSlider>("TrackBarRecVol")->value()));
    std::string error = r.Prepare(s);
    if (error.empty()) error = r.Start();
    return error;
  }
  bool FinishRecorder(TRecordEnd& end) override {
    TRecorder& r = f_.Recorder();
    r.BeginFinish();
    if (r.Finished()) {
      end = r.Finish();
      return true;
    }
    // The recorder's threads stop the capture (a server that does not answer is waited for
    // there) and write out what is left; the window is told when they are done.
    f_.CloseRecordingWhenFinished();
    return false;
  }
  void AllNotesOffEveryChannel() override {
    auto* spin = f_.Ctl<QSpinBox>("SpinEditCh");
    const int keep = spin->value();
    for (int ch = 1; ch <= kChannels; ++ch) {
      f_.App.FChannel = ch;
      f_.Channels().AllNotesOff();
    }
    spin->setValue(keep);
    f_.Channels().SpinEditChChange();
  }
  void CheckCells() override {
    std::lock_guard lock(SongLock());
    f_.App.CellUsed = qv::CheckCells(f_.Song.Grid);
  }

  void PressStop() override {
    if (f_.StopDepth == 0) f_.Transport().SpBtnStopClick();  // a Stop under way completes it itself
  }
  void AskSaveProj() override { f_.AskSaveProj(); }
  void CloseProj() override { f_.CloseProj(); }
  void CloseAudioFileAndOpenChosen() override {
    if (auto* close = f_.Ctl<QToolButton>("SpBtnCloseFile0")) close->click();
  }
  void ImportTr() override { f_.ImportTr(); }

 private:
  TFormMain& f_;
};

// The record level slider's arrow keys: 200 a press, and the slider's own step as well.
class TRecVolKeys : public QObject {
 public:
  explicit TRecVolKeys(TFormMain& form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) form_.TrackBarRecVolKeyDown(static_cast<QKeyEvent*>(event)->key());
    return false;
  }

 private:
  TFormMain& form_;
};

int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }  // halves to even

}  // namespace

void TFormMain::InitRecording() {
  record_.Recorder = std::make_shared<TRecorder>();
  record_.TimerRecMeter = new QTimer(this);
  record_.TimerRecMeter->setObjectName("TimerRecMeter");
  record_.TimerRecMeter->setInterval(kMeterPollMs);
  connect(record_.TimerRecMeter, &QTimer::timeout, this, &TFormMain::TimerRecMeterTimer);
  record_.TimerRecClose = new QTimer(this);
  record_.TimerRecClose->setObjectName("TimerRecClose");
  record_.TimerRecClose->setInterval(5);
  connect(record_.TimerRecClose, &QTimer::timeout, this, [this] { Guarded(this, [this] { TimerRecCloseTimer(); }); });
  record_.TimerReopen = new QTimer(this);
  record_.TimerReopen->setObjectName("TimerReopen");
  record_.TimerReopen->setInterval(5);
  connect(record_.TimerReopen, &QTimer::timeout, this, [this] { Guarded(this, [this] { TimerReopenTimer(); }); });

  // The bar that shows a recording being closed, beside the message panel.
  auto* mess = Ctl<QLabel>("PanelMess");
  auto* bar = new QProgressBar(mess->parentWidget());
  bar->setObjectName("ProgressBar");
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFixedWidth(60);
  bar->setMaximumHeight(10);
  if (auto* row = qobject_cast<QHBoxLayout*>(mess->parentWidget()->layout()))
    row->insertWidget(row->indexOf(mess), bar);
  mess->setToolTip("Recorded file/Messages");

  connect(Ctl<QToolButton>("SpBtnRec"), &QToolButton::clicked, this, &TFormMain::SpBtnRecClick);
  connect(Ctl<QToolButton>("SpBtnCloseRec"), &QToolButton::clicked, this, &TFormMain::SpBtnCloseRecClick);
  for (const char* name : {"MenuRecord"})
    if (auto* a = findChild<QAction*>(name)) connect(a, &QAction::triggered, this, &TFormMain::SpBtnRecClick);
  for (const char* name : {"MenuCloseRec"})
    if (auto* a = findChild<QAction*>(name))
      connect(a, &QAction::triggered, this, &TFormMain::SpBtnCloseRecClick);
  auto* level = Ctl<QSlider>("TrackBarRecVol");
  connect(level, &QSlider::valueChanged, this, &TFormMain::TrackBarRecVolChange);
  level->installEventFilter(new TRecVolKeys(*this));
  for (const char* g : {"GaugeRecVol1", "GaugeRecVol2"}) Ctl<QProgressBar>(g)->setRange(0, 100);
}

TRecorder& TFormMain::Recorder() { return *record_.Recorder; }

bool TFormMain::RecordingFileOpen() const { return record_.Recorder && record_.Recorder->FileOpen(); }

void TFormMain::SpBtnRecClick() {
  // Right after a Properties OK the new record device is not set yet: Rec waits for it.
  if (HoldRecordForApply(App, TimerProp && TimerProp->isActive())) return;
  Guarded(this, [this] {
    TFormRecordHost host(*this);
    RecordCommand(App, Rec, host);
    if (RecordingFileOpen()) record_.TimerRecMeter->start();
  });
}

void TFormMain::SpBtnCloseRecClick() {
  Guarded(this, [this] {
    TFormRecordHost host(*this);
    CloseRecordingCommand(App, Rec, host);
    if (!RecordingFileOpen()) record_.TimerRecMeter->stop();
  });
  if (!RecordingFileOpen()) RetellAfterClose();
}

void TFormMain::RetellAfterClose() {
  if (const std::string news = std::exchange(record_.TellAfterClose, {}); !news.empty())
    Ctl<QLabel>("PanelMess")->setText(QString::fromStdString(news));
}

void TFormMain::CloseRecordingWhenFinished() { record_.TimerRecClose->start(); }

void TFormMain::TimerRecCloseTimer() {
  if (RecordingFileOpen() && !record_.Recorder->Finished()) return;
  record_.TimerRecClose->stop();
  const TRecordEnd end = record_.Recorder->Finish();  // the threads have ended: no wait
  TFormRecordHost host(*this);
  CloseRecordingDone(App, Rec, host, end);
  if (!RecordingFileOpen()) record_.TimerRecMeter->stop();
  RetellAfterClose();
}

void TFormMain::StartRecording() {
  if (App.ClosingRec) return;  // the take is being closed: nothing is armed once it is
  Guarded(this, [this] {
    TFormRecordHost host(*this);
    if (qv::StartRecording(App, Rec, host)) record_.TimerRecMeter->start();
  });
}

void TFormMain::DiscardRecording() {
  if (!record_.Recorder) return;
  if (record_.Recorder->FileOpen()) {
    // The take's file goes now; its threads end on a thread of their own (a server that does
    // not answer is waited for there), and the next take has a recorder of its own.
    std::shared_ptr<TRecorder> ending = std::exchange(record_.Recorder, record_.Recorder->Successor());
    ending->BeginDiscard();
    std::thread([ending] { ending->Discard(); }).detach();
  }
  record_.TimerRecMeter->stop();
  TFormRecordHost(*this).ClearRecMeters();
  // Still armed: the next Play records into a new file of the same name.
  TFormRecordHost(*this).ShowRec(!Rec.DlgFileName.empty(), false);
}

void TFormMain::FinishRecording() {
  // The way out finishes the file itself (a close under way too): nothing is told after it.
  for (QTimer* t : {record_.TimerRecClose, record_.TimerReopen})
    if (t) t->stop();
  if (!RecordingFileOpen()) return;
  // The file first, within a bound: the program's end does not wait for a server that sleeps
  // (a capture that does not stop is left to the process's end, its file already whole).
  if (record_.Recorder->FinishFileWithin(std::chrono::milliseconds(800))) record_.Recorder->Finish();
  App.Transport.Recording = false;
  if (record_.TimerRecMeter) record_.TimerRecMeter->stop();
}

void TFormMain::ReopenHeldTake(std::function<void()> then) {
  TRecordParts& r = record_;
  // A wait begun at an earlier return is over: this return asks again.
  r.TimerReopen->stop();
  r.AfterReopen = nullptr;
  // Nothing held, or its input never went (a play device did): it goes on as it is.
  if (!RecordingFileOpen() || App.ClosingRec || !App.Transport.Recording || !r.Recorder->InputEnded()) {
    if (then) then();
    return;
  }
  r.Recorder->BeginReopen();
  r.AfterReopen = std::move(then);
  r.Reopened = false;
  r.TimerReopen->start();
}

void TFormMain::TimerReopenTimer() {
  TRecordParts& r = record_;
  if (App.ClosingRec) return;  // a close under way: the next look finds the take closed
  // The sound went again: the take stays held for its next return.
  if (audioDevices_.ServerAway) {
    r.TimerReopen->stop();
    r.AfterReopen = nullptr;
    return;
  }
  const auto done = [&r] {
    r.TimerReopen->stop();
    if (auto then = std::exchange(r.AfterReopen, nullptr)) then();
  };
  if (!RecordingFileOpen() || !App.Transport.Recording) return done();  // closed (or closing) meanwhile
  if (!r.Reopened) {
    std::string error;
    if (!r.Recorder->ReopenDone(error)) return;
    if (!error.empty()) {
      // Back without the take's input: the take ends with what it holds, naming the input; the
      // song goes on once it has ended (which may end the song too).
      r.TellAfterClose = Ctl<QLabel>("PanelMess")->text().toStdString();
      SpBtnCloseRecClick();
      return;
    }
    r.Reopened = true;
    r.ReopenDeadline = std::chrono::steady_clock::now() + TRecordParts::kDeliversWithin;
    Dialogs().ShowNotice(TakeGoesOnMessage(r.Recorder->File()));
  }
  if (r.Recorder->HeldDelivering() || std::chrono::steady_clock::now() >= r.ReopenDeadline) done();
}

void TFormMain::ResumeHeldTake() {
  if (!RecordingFileOpen() || App.ClosingRec || !App.Transport.Recording) return;
  if (const std::string error = record_.Recorder->Resume(); !error.empty()) {
    Dialogs().ShowMessage(error);
    SpBtnCloseRecClick();
  }
}

void TFormMain::CBoxSRateChange() {
  Rec.iSampleRate = SampleRateOf(Ctl<QComboBox>("CBoxSRate")->currentIndex(), Rec.iSampleRate);
  Rec.Format.SampleRate = RecFormatFor(Rec.sRext, Rec.iSampleRate, Rec.iBits).SampleRate;
}

void TFormMain::CBoxBitsChange() {
  Rec.iBits = BitsOf(Ctl<QComboBox>("CBoxBits")->currentIndex(), Rec.iBits);
  Rec.Format.Bits = RecFormatFor(Rec.sRext, Rec.iSampleRate, Rec.iBits).Bits;
}

void TFormMain::CBoxBufferChange() {
  Rec.iBufSize = BufSizeOf(Ctl<QComboBox>("CBoxBuffer")->currentIndex(), Rec.iBufSize);
}

void TFormMain::CBoxRecChange() {
  auto* box = Ctl<QComboBox>("CBoxRec");
  if (box->currentIndex() < 0) {
    if (audioDevices_.ListsPending) return;  // the server has not answered yet: no list to judge
    TimerMess->stop();
    Dialogs().ShowMessage(kNoRecDeviceSettings);
    App.WarnaRecDev = false;
    return;
  }
  // The next recording opens this device; one that runs keeps its own.
  Rec.Device = box->currentText().toStdString();
}

void TFormMain::TrackBarRecVolChange() {
  TEditScope scope(*Bracket);
  auto* slider = Ctl<QSlider>("TrackBarRecVol");
  const int pos = slider->value();
  {
    std::lock_guard lock(SongLock());
    Song.RecVolPos = pos;
  }
  if (record_.Recorder) record_.Recorder->SetLevel(RecLevel(pos));
  slider->setToolTip(QString::number(RecLevelHint(pos)));
}

void TFormMain::TrackBarRecVolKeyDown(int key) {
  auto* slider = Ctl<QSlider>("TrackBarRecVol");
  if (key == Qt::Key_Up) slider->setValue(slider->value() - 200);
  if (key == Qt::Key_Down) slider->setValue(slider->value() + 200);
}

void TFormMain::ALPPMRecMeterValueChange(int channel, double value, double /*minimum*/, double maximum) {
  if (!Ctl<QToolButton>("SpBtnPlay")->isChecked()) return;
  auto* bar = Ctl<QProgressBar>(channel == 0 ? "GaugeRecVol1" : "GaugeRecVol2");
  bar->setMaximum(Nearest(maximum));
  bar->setValue(Nearest(value));
}

void TFormMain::TimerRecMeterTimer() {
  if (!RecordingFileOpen() || App.ClosingRec) return;
  // The device opens and starts on the recorder's own thread: one that could not is told here.
  if (const std::string error = record_.Recorder->StartError(); !error.empty()) {
    record_.Recorder->Discard();
    record_.TimerRecMeter->stop();
    TFormRecordHost host(*this);
    host.ClearRecMeters();
    RecordingDeviceFailed(App, Rec, host, error);
    return;
  }
  // A write that failed, or an input that ended (its device or the server went away): the
  // close finishes what was written and shows why it stopped.
  // An input that went with the sound is held with the song: the sound's return opens it again.
  // The capture may end a moment before the watch tells of the server, so an ended input waits
  // as long as the watch may take before it ends the take.
  // An input being opened again (the user may have pressed Play meanwhile) ends nothing either.
  const bool ended = record_.Recorder->InputEnded() && !SoundHeld() && !record_.TimerReopen->isActive() &&
                     !(Devices.AudioServerAway && Devices.AudioServerAway());
  if (!ended) record_.InputEndedAt.reset();
  if (ended && !record_.InputEndedAt) record_.InputEndedAt = std::chrono::steady_clock::now();
  const bool endedLong = ended && std::chrono::steady_clock::now() - *record_.InputEndedAt > TRecordParts::kServerTellsWithin;
  if ((record_.Recorder->WriteFailed() || endedLong) && !App.Progress) {
    record_.InputEndedAt.reset();
    SpBtnCloseRecClick();
    return;
  }
  // The server moved the take to another input: it goes on from there, and the user knows.
  if (std::string from, to; record_.Recorder->TakeInputMove(from, to))
    Ctl<QLabel>("PanelMess")->setText(QString::fromStdString(InputMovedMessage(record_.Recorder->File(), from, to)));
  for (int ch = 0; ch < 2; ++ch) ALPPMRecMeterValueChange(ch, record_.Recorder->Meter(ch) * 100.0, 0.0, 100.0);
}

}  // namespace qv
