/*
 * Brings the sequencer's display updates to the widgets, whichever thread they come from. The
 * public calls are packed as actions for Add, which applies them directly on the GUI thread and
 * otherwise leaves them in the mailbox. Publish then has ShowPublished run on the GUI thread,
 * where it empties the mailbox through Apply. Error texts take a buffer of their own beside the
 * actions.
 */
#include "sequencer/ui/seq_display.h"

#include <QLabel>
#include <QMetaObject>
#include <algorithm>
#include <cstring>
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

// The constructing thread is remembered as the GUI thread, and OnGuiThread compares against it, so
// the display has to be built there.
TFormSeqDisplay::TFormSeqDisplay(TFormMain& form) : form_(form), gui_(std::this_thread::get_id()) {}

void TFormSeqDisplay::Add(const TSeqAction& a) {
  if (OnGuiThread()) {
    ShowPublished();  // what the timer thread published comes first
    Apply(a);
    return;
  }
  // Step and slot keep the latest value alone: if steps 5 and 6 arrive before the GUI looks, just
  // 6 is shown. Cursor and key updates each change something different, so none may replace
  // another and they are queued.
  switch (a.Op) {
    case SeqOp::StepShown:
      box_->Step.store(a.A, std::memory_order_relaxed);
      break;
    case SeqOp::SlotInPlay:
      box_->Slot.store(a.A, std::memory_order_relaxed);
      break;
    case SeqOp::Counted:
      box_->Counted.store(true, std::memory_order_relaxed);
      break;
    default:
      box_->Events.Push(a);  // full only when the GUI has stalled for many seconds
      break;
  }
}

void TFormSeqDisplay::Publish() {
  if (OnGuiThread() || box_->Posted.exchange(true, std::memory_order_acq_rel)) return;
  QMetaObject::invokeMethod(
      &form_, [this] { ShowPublished(); }, Qt::QueuedConnection);
}

void TFormSeqDisplay::ShowPublished() {
  TMailbox& m = *box_;
  m.Posted.store(false, std::memory_order_seq_cst);  // a step published from now on posts again
  while (const TSeqAction* a = m.Events.Front()) {
    // Pop gives the queue cell back to the timer thread, which may then overwrite it, so the
    // action is copied out first.
    const TSeqAction copy = *a;
    m.Events.Pop();
    Apply(copy);
  }
  // The exchange takes the value and leaves kNone behind, so it is shown once. Zero cannot mean
  // empty here, as it is the item of box 1, step 1.
  if (const int step = m.Step.exchange(kNone); step != kNone) Apply(TSeqAction{SeqOp::StepShown, step});
  if (const int slot = m.Slot.exchange(kNone); slot != kNone) Apply(TSeqAction{SeqOp::SlotInPlay, slot});
  if (m.Counted.exchange(false)) Apply(TSeqAction{SeqOp::Counted});
  // The acquire pairs with the release in MidiError, so the whole text is visible here. It is
  // copied before the flag is cleared, because the timer thread may refill the buffer from that
  // moment.
  if (m.ErrorFull.load(std::memory_order_acquire)) {
    const std::string text(m.Error.data());
    m.ErrorFull.store(false, std::memory_order_release);
    ShowError(text.c_str());
  }
}

void TFormSeqDisplay::DropQueued() {
  // Popping makes this thread the queue's consumer.
  TMailbox& m = *box_;
  while (m.Events.Front()) m.Events.Pop();
  m.Step = kNone;
  m.Slot = kNone;
  m.Counted = false;
  m.ErrorFull = false;
}

void TFormSeqDisplay::Apply(const TSeqAction& a) {
  TFormMain* f = &form_;
  try {
    switch (a.Op) {
      case SeqOp::StepShown: {
        const TStepSet changed = f->PositionRow.ShowPlayedStep(a.A);
        if (f->CellGrid) f->CellGrid->UpdateSteps(changed);
        break;
      }
      case SeqOp::SlotInPlay: {
        {
          // The lock covers the song change alone; the repaint is requested after it is released.
          std::lock_guard lock(SongLock());
          PaintSlotInPlay(f->Song.Arrangement, a.A);
          f->Song.Arrangement.PlayedBox = a.A;
        }
        if (f->SeqManager) f->SeqManager->update();
        break;
      }
      case SeqOp::EntryCursor: {
        const int track = a.A, box = a.B, step = a.C;
        std::vector<int> cells;
        // The cells to repaint are the one the cursor leaves and the one it enters. Step 5 of box
        // 2 repaints steps 4 and 5 there. At step 1 the cursor may come from the end of any box,
        // so the last step of each box is repainted.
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
        break;
      }
      case SeqOp::ResetKeys:
        f->Channels().ResetKeys();
        break;
      case SeqOp::ShowNote:
        f->ShowNote(a.A);
        break;
      case SeqOp::NoteCaption:
        if (auto* panel = f->Ctl<QLabel>("PanelANotes"); panel && a.A >= 12 && a.A <= 128)
          panel->setText(QString::fromStdString(NoteName(a.A)));
        break;
      case SeqOp::Counted:
        // Calling start on a running timer would begin its interval anew and put off the next
        // position check.
        if (f->TimerPlayPos && !f->TimerPlayPos->isActive()) f->TimerPlayPos->start();
        break;
      default:
        break;
    }
  } catch (...) {
    // A display update that fails leaves the display as it was; playback goes on.
  }
}

void TFormSeqDisplay::ShowError(const char* message) {
  if (auto* mess = form_.Ctl<QLabel>("PanelMess")) mess->setText(QString::fromUtf8(message));
}

void TFormSeqDisplay::StepShown(int box, int step) {
  // Items count from 0 across all boxes: box 2, step 3 is kSteps + 2.
  Add(TSeqAction{SeqOp::StepShown, (box - 1) * kSteps + (step - 1)});
}
void TFormSeqDisplay::SlotInPlay(int slot) { Add(TSeqAction{SeqOp::SlotInPlay, slot}); }
void TFormSeqDisplay::EntryCursor(int track, int box, int step) {
  Add(TSeqAction{SeqOp::EntryCursor, track, box, step});
}
void TFormSeqDisplay::ResetKeys() { Add(TSeqAction{SeqOp::ResetKeys}); }
void TFormSeqDisplay::ShowNote(int note) { Add(TSeqAction{SeqOp::ShowNote, note}); }
void TFormSeqDisplay::NoteCaption(int note) { Add(TSeqAction{SeqOp::NoteCaption, note}); }
void TFormSeqDisplay::Counted(int totPlydSBxs) { Add(TSeqAction{SeqOp::Counted, totPlydSBxs}); }

void TFormSeqDisplay::MidiError(const char* message) {
  if (OnGuiThread()) {
    ShowPublished();
    ShowError(message);
    return;
  }
  TMailbox& m = *box_;
  if (m.ErrorFull.load(std::memory_order_acquire)) return;  // one message on show is enough
  // At most 255 bytes are copied, which leaves room for the closing zero in the 256-byte buffer.
  const std::size_t n = std::min(std::strlen(message), m.Error.size() - 1);
  std::memcpy(m.Error.data(), message, n);
  m.Error[n] = '\0';
  m.ErrorFull.store(true, std::memory_order_release);
}

}  // namespace qv
