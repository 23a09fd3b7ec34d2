/*
 * Shows the instructions between the division of the words and the timing, and passes the user's
 * choice to lyrics_. TimerFormTimer runs the dialog modally and reads AddProgress once it returns:
 * Continue has set it by then, Cancel has cleared it. closing_ marks that a button already handled
 * the closing, so reject does not cancel a second time.
 */
#include "lyrics/ui/form_guide.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "lyrics/ui/lyrics_part.h"
#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

TFormGuide::TFormGuide(IWindowContext& context, TLyricsPart& lyrics)
    : QDialog(&context.Window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), lyrics_(lyrics) {
  setObjectName("FormGuide");
  setWindowTitle("Add lyrics");
  setFixedSize(494, 271);
  auto* layout = new QVBoxLayout(this);
  auto* memo = Named<QPlainTextEdit>(this, "MemoInstruction");
  memo->setReadOnly(true);
  QFont font(LyricsFontFamily());
  font.setPixelSize(15);
  memo->setFont(font);
  memo->setPlainText(
      "Use the Enter or the Ctrl keys to add lyrics to the file.\n\n"
      "Add the syllables, words or rows one by one synchronized \n"
      "with the song melody, until the end of the song text. \n\n"
      "To add syllables, just play the song melody with one or two \n"
      "fingers on the Enter or the Ctrl keys.\n\n"
      "You can do a playback to verify the result, when the \n"
      "adding process is finished.");
  layout->addWidget(memo, 1);
  SetAccessible(memo, "How to add lyrics to the audio file");
  auto* row = new QHBoxLayout;
  auto* cont = SpeedButton(this, "SpBtnContinue", "Continue", "Continue");
  auto* cancel = SpeedButton(this, "SpBtnCancel", "Cancel", "Cancel");
  connect(cont, &QToolButton::clicked, this, &TFormGuide::SpBtnContinueClick);
  connect(cancel, &QToolButton::clicked, this, &TFormGuide::SpBtnCancelClick);
  row->addWidget(cont);
  row->addWidget(cancel);
  layout->addLayout(row);
  context.App().FrmGuideReady = true;
}

void TFormGuide::showEvent(QShowEvent* e) {
  // The dialog can be shown again for a later run; a closing_ left from the last showing would
  // make Esc do nothing.
  closing_ = false;
  QDialog::showEvent(e);
}

void TFormGuide::SpBtnContinueClick() {
  closing_ = true;
  // Called before accept, so playback has been requested and AddProgress is set when exec returns
  // and the caller decides about the focus.
  lyrics_.GuideContinued();
  accept();
}

void TFormGuide::SpBtnCancelClick() {
  closing_ = true;
  // With closing_ set the override would return at once, so the base class is called to close the
  // window.
  QDialog::reject();
  lyrics_.CancelRun();
}

void TFormGuide::reject() {
  if (!closing_) SpBtnCancelClick();
}

}  // namespace qv
