// Ending the program: Exit, the window's close box and the exit at the end of Stop.
#include <QApplication>
#include <QCloseEvent>
#include <QToolButton>

#include "app/shutdown.h"
#include "app/ui/form_main.h"
#include "app/undo_files.h"
#include "platform/folders.h"

namespace qv {
namespace {

class TShutdownHost : public IShutdownHost {
public:
  explicit TShutdownHost(TFormMain& f) : f_(f) {}
  IDialogs& Dialogs() override { return f_.Dialogs(); }
  bool CheckCells() override {
    for (int i = 0; i < kCells; ++i) {
      const TColor c = f_.Song.Grid[i].Color;
      if (IsNoteTrack(CellTrack(i)) ? (c == clSelected || c == clNote) : c == clBeat) return true;
    }
    return false;
  }
  void WritePropFile() override { f_.WritePropFile(); }
  void PressStop() override { f_.SpBtnStopClick(); }
  void PressSave() override { f_.SpBtnSaveProjClick(); }
  void StopAudioAndTimers() override {
    f_.TimerMess->stop();
    f_.TimerMain->stop();
  }
  void DeleteUndoSnapshots() override { qv::DeleteUndoSnapshots(f_.App.Files.sTempDir, 0, 999); }
  void SetNormalCursor() override { QApplication::restoreOverrideCursor(); }
  void Pause(int) override {}
  void KillTask() override { f_.KillTask(); }

private:
  TFormMain& f_;
};

}  // namespace

void TFormMain::SpBtnExitClick() { BeforeClose(); }

void TFormMain::BeforeClose() {
  TShutdownHost host(*this);
  qv::BeforeClose(App, host);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // The window never closes by itself: the program ends through KillTask only.
  event->ignore();
  if (Ended) {
    event->accept();
    return;
  }
  if (App.ReadyClose) {
    KillTask();
  } else {
    BeforeClose();
  }
  if (Ended) event->accept();
}

void TFormMain::SpBtnStopClick() {
  TShutdownHost host(*this);
  const bool wasPlaying = Playing();
  if (wasPlaying) {
    App.Transport.Stoppa = true;
    TimerMain->stop();
    App.Transport.StepNr = 0;
    App.Transport.Paused = false;
  }
  Ctl<QToolButton>("SpBtnStop")->setChecked(true);
  Ctl<QToolButton>("SpBtnPlay")->setChecked(false);
  Ctl<QToolButton>("SpBtnPause")->setChecked(false);
  ContinueExit(App, host);
}

}  // namespace qv
