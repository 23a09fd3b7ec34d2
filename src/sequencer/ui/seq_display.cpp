#include "sequencer/ui/seq_display.h"

#include <QLabel>
#include <QMetaObject>
#include <mutex>
#include <string>
#include <vector>

#include "app/ui/form_main.h"
#include "grid/ui/cell_grid_view.h"
#include "sequencer/arrangement.h"
#include "sequencer/ui/arrangement_strip.h"
#include "song/note_names.h"
#include "song/song_lock.h"

namespace qv {

TFormSeqDisplay::TFormSeqDisplay(TFormMain& form) : form_(form) {}

template <class F>
void TFormSeqDisplay::Post(F&& update) {
  const int generation = generation_->load();
  QMetaObject::invokeMethod(
      &form_,
      [gen = generation_, generation, update = std::forward<F>(update)]() {
        if (gen->load() != generation) return;
        try {
          update();
        } catch (...) {
          // A display update that fails leaves the display as it was; playback goes on.
        }
      },
      Qt::QueuedConnection);
}

void TFormSeqDisplay::StepShown(int box, int step) {
  Post([f = &form_, box, step] {
    const TStepSet changed = f->PositionRow.ShowPlayedStep((box - 1) * kSteps + (step - 1));
    if (f->CellGrid) f->CellGrid->UpdateSteps(changed);
  });
}

void TFormSeqDisplay::SlotInPlay(int slot) {
  Post([f = &form_, slot] {
    {
      std::lock_guard lock(SongLock());
      PaintSlotInPlay(f->Song.Arrangement, slot);
      f->Song.Arrangement.PlayedBox = slot;
    }
    if (f->SeqManager) f->SeqManager->update();
  });
}

void TFormSeqDisplay::EntryCursor(int track, int box, int step) {
  Post([f = &form_, track, box, step] {
    std::vector<int> cells;
    if (step == 1) {
      for (int b = 1; b <= kBoxes; ++b) cells.push_back(CellIndex(b, track, kSteps));
    } else if (step > 1 && step <= kSteps) {
      cells.push_back(CellIndex(box, track, step - 1));
    }
    {
      std::lock_guard lock(SongLock());
      ApplyEntryCursor(f->Song.Grid, track, box, step);
    }
    if (box >= 1 && box <= kBoxes && step >= 1 && step <= kSteps)
      cells.push_back(CellIndex(box, track, step));
    if (f->CellGrid) f->CellGrid->UpdateCells(cells);
  });
}

void TFormSeqDisplay::ResetKeys() {
  Post([f = &form_] { f->ResetKeys(); });
}

void TFormSeqDisplay::ShowNote(int note) {
  Post([f = &form_, note] { f->ShowNote(note); });
}

void TFormSeqDisplay::NoteCaption(int note) {
  Post([f = &form_, note] {
    if (auto* panel = f->Ctl<QLabel>("PanelANotes"); panel && note >= 12 && note <= 128)
      panel->setText(QString::fromStdString(NoteName(note)));
  });
}

void TFormSeqDisplay::Counted(int) {
  Post([f = &form_] {
    if (f->TimerPlayPos && !f->TimerPlayPos->isActive()) f->TimerPlayPos->start();
  });
}

void TFormSeqDisplay::MidiError(const char* message) {
  Post([f = &form_, text = std::string(message)] {
    if (auto* mess = f->Ctl<QLabel>("PanelMess")) mess->setText(QString::fromStdString(text));
  });
}

}  // namespace qv
