// Tempo, repeat count and stop delay, and the play length they give.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <mutex>
#include <utility>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "midi/ui/guarded.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/transport_parts.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::UpdateBPM() {
  Guarded(this, [this] {
    TEditScope scope(*Bracket);
    ApplyTempo();
  });
}

void TFormMain::ApplyTempo() {
  {
    const int whole = Ctl<QSpinBox>("UpDBPM1")->value();
    const int tenths = Ctl<QSpinBox>("UpDBPM2")->value();
    {
      std::lock_guard lock(SongLock());
      Song.BPMWhole = whole;
      Song.BPMTenths = tenths;
    }
    Ctl<QLineEdit>("EditBPM")->setText(QString::fromStdString(TempoText(whole, tenths)));
    Tempo = ComputeTempo(whole, tenths);
    Interval = Tempo.Interval;
    Ctl<QLineEdit>("Edit5")->setText(QString::fromStdString(BoxSecondsText(Tempo.LT16s)));
    if (transport_) transport_->Clock.SetInterval(Interval);
    SeqMath();
  }
}

void TFormMain::EditBPMDblClick() {
  Ctl<QSpinBox>("UpDBPM1")->setValue(90);
  Ctl<QSpinBox>("UpDBPM2")->setValue(0);
  UpdateBPM();
}

void TFormMain::EditBPMKeyDown(int key, bool ctrl) {
  auto* whole = Ctl<QSpinBox>("UpDBPM1");
  const int next = TempoArrowKey(whole->value(), ctrl, key == Qt::Key_Down, key == Qt::Key_Up);
  whole->setValue(next);  // a new value runs UpdateBPM
}

void TFormMain::SeqMath() {
  {
    std::lock_guard lock(SongLock());
    PlayLength = qv::SeqMath(Song.Arrangement, Song.RepeatCount, Song.StopDelay, Interval);
  }
  App.Transport.TotCells = PlayLength.TotCells;
  // The gauge takes no maximum below its minimum: a negative stop delay from a file shows empty.
  Ctl<QProgressBar>("GaugePlay")->setMaximum(std::max(PlayLength.GaugeMax, 0));
  Ctl<QLabel>("LblRepeat")->setText(QString::fromStdString(PlayLength.Label));
}

namespace {

// One click on the repeat or stop-delay button, or a reset from the menu, as one undo step.
template <class F>
void CountEdit(TFormMain& f, F&& edit) {
  Guarded(&f, [&] {
    TEditScope scope(*f.Bracket);
    int repeat = 0, delay = 0;
    {
      std::lock_guard lock(SongLock());
      edit(f.Song);
      repeat = f.Song.RepeatCount;
      delay = f.Song.StopDelay;
    }
    f.Ctl<QToolButton>("SpBtnRpt")->setText(QString::fromStdString(RepeatCaption(repeat)));
    f.Ctl<QToolButton>("SpBtnDly")->setText(QString::fromStdString(DelayCaption(delay)));
    f.SeqMath();
  });
}

}  // namespace

void TFormMain::SpBtnRptClick() {
  const bool reset = App.ResetRpt_Dly;
  CountEdit(*this, [reset](TProject& s) { s.RepeatCount = RepeatClick(s.RepeatCount, reset); });
}

void TFormMain::SpBtnDlyClick() {
  const bool reset = App.ResetRpt_Dly;
  CountEdit(*this, [reset](TProject& s) { s.StopDelay = DelayClick(s.StopDelay, reset); });
}

void TFormMain::MenuResetRepeatClick() {
  CountEdit(*this, [](TProject& s) { s.RepeatCount = 0; });
}

void TFormMain::MenuResetStopDelayClick() {
  CountEdit(*this, [](TProject& s) { s.StopDelay = 1; });
}

}  // namespace qv
