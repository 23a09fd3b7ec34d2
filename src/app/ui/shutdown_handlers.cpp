// Ending the program: Exit, the window's close box; Stop continues a pending exit here too.
#include <QApplication>
#include <QCloseEvent>
#include <QToolButton>

#include "app/shutdown.h"
#include "app/ui/form_main.h"
#include "app/ui/shutdown_host.h"
#include "project/undo_files.h"
#include "effects/ui/effect_part.h"
#include "platform/folders.h"

namespace qv {

IDialogs& TShutdownHost::Dialogs() { return f_.Dialogs(); }

bool TShutdownHost::CheckCells() {
  for (int i = 0; i < kCells; ++i) {
    const TColor c = f_.Song.Grid[i].Color;
    if (IsNoteTrack(CellTrack(i)) ? (c == clSelected || c == clNote) : c == clBeat) return true;
  }
  return false;
}

void TShutdownHost::WritePropFile() { f_.WritePropFile(); }
void TShutdownHost::PressStop() { f_.Transport().SpBtnStopClick(); }

void TShutdownHost::PressSave() { f_.Project().SpBtnSaveProjClick(); }

void TShutdownHost::StopAudioAndTimers() {
  if (f_.FormVstEff) f_.FormVstEff->FormDestroy();  // the effect out and its helper ended first
  f_.Effect().TimerCloseVst->stop();
  f_.TimerMess->stop();
  f_.TimerMain->stop();
  f_.Transport().HaltSequencer();
  // Whatever a keyboard or an external device still holds ends here too.
  if (f_.FMidiOut)
    for (int ch = 1; ch <= kChannels; ++ch) {
      try {
        f_.FMidiOut->SwitchAllNotesOff(ch);
      } catch (const EMWError&) {
        break;  // a failing device takes no more messages
      }
    }
}

void TShutdownHost::DeleteUndoSnapshots() { qv::DeleteUndoSnapshots(f_.App.Files.sTempDir, 0, 999); }
void TShutdownHost::SetNormalCursor() { QApplication::restoreOverrideCursor(); }
void TShutdownHost::KillTask() { f_.KillTask(); }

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

}  // namespace qv
