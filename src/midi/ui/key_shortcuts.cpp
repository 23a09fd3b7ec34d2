// The computer keyboard on the main window: transport, save, undo and redo, channel choice,
// lyric timing keys, the held modifiers and Escape.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include "midi/channel_rules.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/key_preview.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

bool IsReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool IsCtrlOrShift(int key) { return key == Qt::Key_Control || key == Qt::Key_Shift; }
bool IsMediaPlayPause(int key) { return key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay; }

}  // namespace

// The filter sits on the application, so events of every object in the GUI thread pass through it
// and eventFilter narrows them to this window. The part is the QObject parent and so owns the
// filter.
TKeyPreview::TKeyPreview(IWindowContext& context, TChannelPart& part)
    : QObject(&part), context_(context), form_(&context.Window()), part_(part) {
  qApp->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
  const int type = event->type();
  // Keys released elsewhere, or while the window was not active, are no longer held.
  if (type == QEvent::WindowDeactivate && watched == form_) held_.clear();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // This comes before the window check, so a key let go over a dialog still leaves the held set.
  // An auto-repeat release is skipped because the key is physically still down.
  if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
    held_.erase(static_cast<QKeyEvent*>(event)->key());
  auto* w = qobject_cast<QWidget*>(watched);
  // Objects that are not widgets, and widgets of other windows, get their keys untouched.
  if (!w || w->window() != form_) return false;
  // The same event passed on to a parent of the control that first got it.
  if (event == last_ && type == lastType_ && lastWidget_ && w->isAncestorOf(lastWidget_)) {
    lastWidget_ = w;
    return false;
  }
  // The address alone does not identify an event, since a later one can reuse it. A widget is not
  // its own ancestor, so a new press on the same control counts as new even at the same address.
  last_ = event;
  lastType_ = type;
  lastWidget_ = w;
  auto* k = static_cast<QKeyEvent*>(event);
  const int key = k->key();
  // The shortcut is tried before the key is recorded: a key consumed here neither enters the held
  // set nor reaches the part's handlers.
  if (type == QEvent::KeyPress && QApplication::activeWindow() != form_ && TriggerMenuShortcut(*k))
    return true;
  if (type == QEvent::KeyPress) {
    // Must precede FormKeyDown, which asks KeyHeld about Return and Pause and expects the key now
    // being pressed to count.
    held_.insert(key);
    Guarded(context_.Dialogs(), [&] { part_.FormKeyDown(key); });
    // Keys without text, such as the function keys, go to FormKeyDown alone.
    if (!k->text().isEmpty()) Guarded(context_.Dialogs(), [&] { part_.FormKeyPress(k->text(), key); });
  } else if (!k->isAutoRepeat()) {
    Guarded(context_.Dialogs(), [&] { part_.FormKeyUp(key); });
  }
  return false;  // the focused control gets every key as usual
}

bool TKeyPreview::TriggerMenuShortcut(const QKeyEvent& key) {
  // Key and modifiers are compared as one combination, so an action on Ctrl+S does not answer a
  // plain S.
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : form_->findChildren<QAction*>()) {
    // A disabled action does not end the search: another enabled one with the same shortcut can
    // still run. The first match is the one triggered.
    if (!action->isEnabled() || !action->shortcuts().contains(pressed)) continue;
    action->trigger();
    return true;
  }
  return false;
}

// Gives null when no child has both this name and this type. The callers here use the result
// directly, so the names must match the window's controls.
template <class W>
W* TChannelPart::WindowControl(const char* name) const {
  return context_.Window().findChild<W*>(QString::fromLatin1(name));
}

// Before the preview exists no key counts as held.
bool TChannelPart::KeyHeld(int key) const { return keyPreview_ && keyPreview_->Held(key); }

// The signal goes out first for any name, then the matching action runs. The channel prefix is 7
// characters long, so "SpBtnCh12" leaves "12" and calls SpBtnCh1Click with the zero-based 11.
void TChannelPart::ClickByKey(const QString& button) {
  emit ShortcutClick(button);
  if (button == "SpBtnPlay")
    host_.Play();
  else if (button == "SpBtnPause")
    host_.Pause();
  else if (button == "SpBtnSaveProj")
    host_.SaveProject();
  else if (button == "SpBtnUndo")
    host_.Undo();
  else if (button == "SpBtnRedo")
    host_.Redo();
  else if (button.startsWith("SpBtnCh"))
    SpBtnCh1Click(button.mid(7).toInt() - 1);
}

// rec: 1 down, 0 up, -1 unchanged.
void TChannelPart::TransportLook(bool play, bool pause, bool stop, int rec) {
  WindowControl<QToolButton>("SpBtnPlay")->setChecked(play);
  WindowControl<QToolButton>("SpBtnPause")->setChecked(pause);
  WindowControl<QToolButton>("SpBtnStop")->setChecked(stop);
  WindowControl<QLabel>("ILLedPlay")->setProperty("Value", play);
  WindowControl<QLabel>("ILLedPause")->setProperty("Value", pause);
  WindowControl<QLabel>("ILLedStop")->setProperty("Value", stop);
  if (rec >= 0) {
    WindowControl<QToolButton>("SpBtnRec")->setChecked(rec == 1);
    WindowControl<QLabel>("ILLedRec")->setProperty("Value", rec == 1);
  }
}

void TChannelPart::FormKeyDown(int key) {
  TAppState& app = context_.App();
  auto* memo = WindowControl<QPlainTextEdit>("MemoATxt");
  // Tests the held set and not the key passed in, so this also runs when another key is pressed
  // while Return is down.
  if (KeyHeld(Qt::Key_Return) || KeyHeld(Qt::Key_Enter)) {
    // Return typed into an editable memo, or pressed while the memo holds editable text, does not
    // start playback.
    if (!memo->hasFocus() && (memo->document()->isEmpty() || memo->isReadOnly())) {
      ClickByKey("SpBtnPlay");
      TransportLook(true, false, false, -1);
    }
  }
  if (app.AddProgress) {
    TransportLook(true, false, false, 0);
    // Mata lets one press add one syllable: it is cleared here and set again by FormKeyUp, so the
    // auto-repeats of a held Ctrl or Return add nothing.
    if ((key == Qt::Key_Control || IsReturn(key)) && app.Mata) {
      host_.AddSyllable();
      app.Mata = false;
    }
    // While AddProgress is set, saving, pausing and the Ctrl/Shift flags below are all out of
    // reach.
    return;
  }
  if (IsCtrlOrShift(key)) app.ResetRpt_Dly = true;
  if (key == Qt::Key_F9) ClickByKey("SpBtnSaveProj");
  // Shared by the Pause key and the media key. During recording nothing pauses; the play look is
  // put back before the message is shown.
  auto pauseOrRefuse = [this, &app] {
    if (app.Transport.Recording) {
      TransportLook(true, false, false, -1);
      context_.Dialogs().ShowMessage(kRecordingInProgress);
    } else {
      ClickByKey("SpBtnPause");
      TransportLook(false, true, false, -1);
    }
  };
  // A successful pause unchecks SpBtnPlay, so the repeats of a held Pause key do not pause again.
  if (KeyHeld(Qt::Key_Pause) && WindowControl<QToolButton>("SpBtnPlay")->isChecked()) pauseOrRefuse();
  // One key toggles by the buttons' state: paused or stopped starts playback, playing pauses it,
  // and with none of the three checked nothing happens.
  if (IsMediaPlayPause(key)) {
    if (WindowControl<QToolButton>("SpBtnPause")->isChecked() || WindowControl<QToolButton>("SpBtnStop")->isChecked()) {
      ClickByKey("SpBtnPlay");
      TransportLook(true, false, false, -1);
    } else if (WindowControl<QToolButton>("SpBtnPlay")->isChecked()) {
      pauseOrRefuse();
    }
  }
  if (IsCtrlOrShift(key)) app.DoPosChange = true;
}

void TChannelPart::FormKeyUp(int key) {
  TAppState& app = context_.App();
  // Arms the next syllable. Auto-repeat releases never arrive here, so this takes a real key
  // release.
  if (key == Qt::Key_Control || IsReturn(key)) app.Mata = true;
  if (IsCtrlOrShift(key)) {
    app.ResetRpt_Dly = false;
    app.DoPosChange = false;
  }
  // Undo and redo act on release, so holding the key runs them once.
  if (key == Qt::Key_F10) ClickByKey("SpBtnUndo");
  if (key == Qt::Key_F11) ClickByKey("SpBtnRedo");
}

// A character picks a channel only when channel selection is off and the memo is both empty and
// unfocused, so typing lyrics never switches channels.
void TChannelPart::FormKeyPress(const QString& text, int key) {
  auto* memo = WindowControl<QPlainTextEdit>("MemoATxt");
  if (!chSelect_->isChecked() && memo->document()->isEmpty() && !memo->hasFocus() &&
      text.size() == 1) {
    // Zero means the character stands for no channel. A result of 3 clicks "SpBtnCh3", which
    // ClickByKey turns into index 2.
    if (const int ch = ChannelForKey(text.at(0).unicode())) ClickByKey(QString("SpBtnCh%1").arg(ch));
  }
  // Escape leaves through the normal exit, with its question about unsaved changes.
  if (key == Qt::Key_Escape || text == QString(QChar(27))) host_.Exit();
}

}  // namespace qv
