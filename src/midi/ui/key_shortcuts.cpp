// The computer keyboard on the main window: transport, save, undo and redo, channel choice,
// lyric timing keys, the held modifiers and Escape.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/channel_rules.h"
#include "midi/ui/guarded.h"
#include "midi/ui/key_preview.h"

namespace qv {
namespace {

constexpr const char* kRecordingInProgress = "Recording in progress";

bool IsReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool IsCtrlOrShift(int key) { return key == Qt::Key_Control || key == Qt::Key_Shift; }
bool IsMediaPlayPause(int key) { return key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay; }

}  // namespace

TKeyPreview::TKeyPreview(TFormMain* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
  const int type = event->type();
  // Keys released elsewhere, or while the window was not active, are no longer held.
  if (type == QEvent::WindowDeactivate && watched == form_) held_.clear();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
    held_.erase(static_cast<QKeyEvent*>(event)->key());
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != form_) return false;
  // The same event passed on to a parent of the control that first got it.
  if (event == last_ && type == lastType_ && lastWidget_ && w->isAncestorOf(lastWidget_)) {
    lastWidget_ = w;
    return false;
  }
  last_ = event;
  lastType_ = type;
  lastWidget_ = w;
  auto* k = static_cast<QKeyEvent*>(event);
  const int key = k->key();
  if (type == QEvent::KeyPress && QApplication::activeWindow() != form_ && TriggerMenuShortcut(*k))
    return true;
  if (type == QEvent::KeyPress) {
    held_.insert(key);
    Guarded(form_, [&] { form_->FormKeyDown(key); });
    if (!k->text().isEmpty()) Guarded(form_, [&] { form_->FormKeyPress(k->text(), key); });
  } else if (!k->isAutoRepeat()) {
    Guarded(form_, [&] { form_->FormKeyUp(key); });
  }
  return false;  // the focused control gets every key as usual
}

bool TKeyPreview::TriggerMenuShortcut(const QKeyEvent& key) {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : form_->findChildren<QAction*>()) {
    if (!action->isEnabled() || !action->shortcuts().contains(pressed)) continue;
    action->trigger();
    return true;
  }
  return false;
}

bool TFormMain::KeyHeld(int key) const { return keyPreview_ && keyPreview_->Held(key); }

void TFormMain::ClickByKey(const QString& button) {
  emit ShortcutClick(button);
  if (button == "SpBtnPlay")
    Transport().SpBtnPlayClick();
  else if (button == "SpBtnPause")
    Transport().SpBtnPauseClick();
  else if (button == "SpBtnSaveProj")
    SpBtnSaveProjClick();
  else if (button == "SpBtnUndo")
    SpBtnUndoClick();
  else if (button == "SpBtnRedo")
    SpBtnRedoClick();
  else if (button.startsWith("SpBtnCh"))
    SpBtnCh1Click(button.mid(7).toInt() - 1);
}

// rec: 1 down, 0 up, -1 unchanged.
void TFormMain::TransportLook(bool play, bool pause, bool stop, int rec) {
  Ctl<QToolButton>("SpBtnPlay")->setChecked(play);
  Ctl<QToolButton>("SpBtnPause")->setChecked(pause);
  Ctl<QToolButton>("SpBtnStop")->setChecked(stop);
  Ctl<QLabel>("ILLedPlay")->setProperty("Value", play);
  Ctl<QLabel>("ILLedPause")->setProperty("Value", pause);
  Ctl<QLabel>("ILLedStop")->setProperty("Value", stop);
  if (rec >= 0) {
    Ctl<QToolButton>("SpBtnRec")->setChecked(rec == 1);
    Ctl<QLabel>("ILLedRec")->setProperty("Value", rec == 1);
  }
}

void TFormMain::FormKeyDown(int key) {
  auto* memo = Ctl<QPlainTextEdit>("MemoATxt");
  if (KeyHeld(Qt::Key_Return) || KeyHeld(Qt::Key_Enter)) {
    if (!memo->hasFocus() && (memo->document()->isEmpty() || memo->isReadOnly())) {
      ClickByKey("SpBtnPlay");
      TransportLook(true, false, false, -1);
    }
  }
  if (App.AddProgress) {
    TransportLook(true, false, false, 0);
    if ((key == Qt::Key_Control || IsReturn(key)) && App.Mata) {
      Lyrics().AddSyllable();
      App.Mata = false;
    }
    return;
  }
  if (IsCtrlOrShift(key)) App.ResetRpt_Dly = true;
  if (key == Qt::Key_F9) ClickByKey("SpBtnSaveProj");
  auto pauseOrRefuse = [this] {
    if (App.Transport.Recording) {
      TransportLook(true, false, false, -1);
      Dialogs().ShowMessage(kRecordingInProgress);
    } else {
      ClickByKey("SpBtnPause");
      TransportLook(false, true, false, -1);
    }
  };
  if (KeyHeld(Qt::Key_Pause) && Ctl<QToolButton>("SpBtnPlay")->isChecked()) pauseOrRefuse();
  if (IsMediaPlayPause(key)) {
    if (Ctl<QToolButton>("SpBtnPause")->isChecked() || Ctl<QToolButton>("SpBtnStop")->isChecked()) {
      ClickByKey("SpBtnPlay");
      TransportLook(true, false, false, -1);
    } else if (Ctl<QToolButton>("SpBtnPlay")->isChecked()) {
      pauseOrRefuse();
    }
  }
  if (IsCtrlOrShift(key)) App.DoPosChange = true;
}

void TFormMain::FormKeyUp(int key) {
  if (key == Qt::Key_Control || IsReturn(key)) App.Mata = true;
  if (IsCtrlOrShift(key)) {
    App.ResetRpt_Dly = false;
    App.DoPosChange = false;
  }
  if (key == Qt::Key_F10) ClickByKey("SpBtnUndo");
  if (key == Qt::Key_F11) ClickByKey("SpBtnRedo");
}

void TFormMain::FormKeyPress(const QString& text, int key) {
  auto* memo = Ctl<QPlainTextEdit>("MemoATxt");
  if (!Ctl<QToolButton>("SpBtnChSelect")->isChecked() && memo->document()->isEmpty() && !memo->hasFocus() &&
      text.size() == 1) {
    if (const int ch = ChannelForKey(text.at(0).unicode())) ClickByKey(QString("SpBtnCh%1").arg(ch));
  }
  // Escape leaves through the normal exit, with its question about unsaved changes.
  if (key == Qt::Key_Escape || text == QString(QChar(27))) SpBtnExitClick();
}

}  // namespace qv
