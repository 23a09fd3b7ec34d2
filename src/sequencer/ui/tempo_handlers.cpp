// Tempo, repeat count and stop delay, and the play length they give.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <mutex>
#include <utility>

#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/transport_part.h"
#include "sequencer/ui/transport_parts.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "edit/edit_bracket.h"
#include "window/ui/window_context.h"
#include "window/prop_settings.h"

namespace qv {

// Tempo edits made in the panel pass through this edit scope. FollowTempo calls ApplyTempo
// directly, so a leader's tempo changes do not become edits.
void TTransportPart::UpdateBPM() {
  Guarded(context_.Dialogs(), [this] {
    TEditScope scope(context_.Bracket());
    ApplyTempo();
  });
}

// The two spin boxes are the source, and the song, the text fields, the clock and the play length
// are all brought in line with them. Interval has to be set before SeqMath, which calculates with
// it.
void TTransportPart::ApplyTempo() {
  const int whole = upDBPM1_->value();
  const int tenths = upDBPM2_->value();
  {
    std::lock_guard lock(SongLock());
    context_.Song().BPMWhole = whole;
    context_.Song().BPMTenths = tenths;
  }
  editBPM_->setText(QString::fromStdString(TempoText(whole, tenths)));
  Tempo = ComputeTempo(whole, tenths);
  Interval = Tempo.Interval;
  edit5_->setText(QString::fromStdString(BoxSecondsText(Tempo.LT16s)));
  if (parts_) parts_->Clock.SetInterval(Interval);
  if (parts_) TellSongTransport(parts_->Clock.Running());
  SeqMath();
}

void TTransportPart::EditBPMDblClick() {
  upDBPM1_->setValue(90);
  upDBPM2_->setValue(0);
  // setValue signals just a real change, so this call applies the tempo even when the boxes
  // already stood at 90 and 0.
  UpdateBPM();
}

void TTransportPart::EditBPMKeyDown(int key, bool ctrl) {
  // Arrow keys move the whole beats and leave the tenths alone.
  const int next = TempoArrowKey(upDBPM1_->value(), ctrl, key == Qt::Key_Down, key == Qt::Key_Up);
  upDBPM1_->setValue(next);  // a new value runs UpdateBPM
}

// Has to run after each change to the arrangement, repeat count, stop delay or Interval. It takes
// SongLock itself, so callers end their own locked block first.
void TTransportPart::SeqMath() {
  TProject& song = context_.Song();
  {
    std::lock_guard lock(SongLock());
    // Inside the class the plain name SeqMath would find this method, so qv:: is needed to reach
    // the free function.
    PlayLength = qv::SeqMath(song.Arrangement, song.RepeatCount, song.StopDelay, Interval);
  }
  context_.App().Transport.TotCells = PlayLength.TotCells;
  // The gauge takes no maximum below its minimum: a negative stop delay from a file shows empty.
  gaugePlay_->setMaximum(std::max(PlayLength.GaugeMax, 0));
  lblRepeat_->setText(QString::fromStdString(PlayLength.Label));
}

// Opens no edit scope, unlike a click on the repeat button, which goes through CountEdit.
void TTransportPart::SetRepeatCount(int count) {
  {
    std::lock_guard lock(SongLock());
    context_.Song().RepeatCount = count;
  }
  ShowRepeat(count);
}

void TTransportPart::ShowRepeat(int count) {
  rpt_->setText(QString::fromStdString(RepeatCaption(count)));
  SeqMath();
}

// One click on the repeat or stop-delay button, or a reset from the menu, as one undo step.
template <class F>
void TTransportPart::CountEdit(F&& edit) {
  Guarded(context_.Dialogs(), [&] {
    TEditScope scope(context_.Bracket());
    int repeat = 0, delay = 0;
    {
      std::lock_guard lock(SongLock());
      TProject& song = context_.Song();
      // edit runs with SongLock held and must not take it again. Both values are read back under
      // the same lock, so the captions can be set after it is released, whichever of the two
      // changed.
      edit(song);
      repeat = song.RepeatCount;
      delay = song.StopDelay;
    }
    rpt_->setText(QString::fromStdString(RepeatCaption(repeat)));
    dly_->setText(QString::fromStdString(DelayCaption(delay)));
    SeqMath();
  });
}

void TTransportPart::SpBtnRptClick() {
  // The event filter set this flag at the button press, from the Ctrl and Shift keys held then.
  const bool reset = context_.App().ResetRpt_Dly;
  CountEdit([reset](TProject& s) { s.RepeatCount = RepeatClick(s.RepeatCount, reset); });
}

void TTransportPart::SpBtnDlyClick() {
  const bool reset = context_.App().ResetRpt_Dly;
  CountEdit([reset](TProject& s) { s.StopDelay = DelayClick(s.StopDelay, reset); });
}

void TTransportPart::MenuResetRepeatClick() {
  CountEdit([](TProject& s) { s.RepeatCount = 0; });
}

void TTransportPart::MenuResetStopDelayClick() {
  CountEdit([](TProject& s) { s.StopDelay = 1; });
}

void TTransportPart::ShowSettings(const TPropSettings& s) {
  TProject& song = context_.Song();
  upDBPM1_->setValue(s.BPMWhole);
  upDBPM2_->setValue(s.BPMTenths);
  song.BPMWhole = s.BPMWhole;
  song.BPMTenths = s.BPMTenths;
  song.RepeatCount = s.RepeatCount;
  // A count of 0 shows the word Repeat, while 3 shows as 3x.
  rpt_->setText(s.RepeatCount ? QString("     %1x").arg(s.RepeatCount) : QString("   Repeat"));
  song.StopDelay = s.StopDelay;
  dly_->setText(QString("     %1s").arg(s.StopDelay));
}

}  // namespace qv
