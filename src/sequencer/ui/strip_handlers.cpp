// The arrangement strip's handlers, the followed track of the keyboard display and the notes it
// lights, and solo and mute.
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "app/ui/secondary_windows.h"
#include "grid/ui/cell_grid_view.h"
#include "midi/keyboard_layout.h"
#include "midi/ui/form_large_keys.h"
#include "midi/ui/guarded.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "sequencer/arrangement.h"
#include "sequencer/note_display.h"
#include "sequencer/solo_mute.h"
#include "sequencer/ui/arrangement_strip.h"
#include "sequencer/ui/transport_parts.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::SText1Click(int slot) {
  Guarded(this, [&] {
    SaveUndoText();  // a selection is no edit: it arms no snapshot
    {
      std::lock_guard lock(SongLock());
      SlotClick(Song.Arrangement, slot);
    }
    SeqManager->update();
  });
}

void TFormMain::SText1DblClick(int slot) {
  Guarded(this, [&] {
    // Clearing a slot changes the song, so it is an undo step like every other edit.
    TEditScope scope(*Bracket);
    {
      std::lock_guard lock(SongLock());
      SlotDblClick(Song.Arrangement, slot);
    }
    SeqMath();
    SeqManager->update();
  });
}

void TFormMain::SpBtnBox1Click(int box) {
  Guarded(this, [&] {
    {
      std::lock_guard lock(SongLock());
      if (Song.Arrangement.Rutanr >= kNoSlot) return;  // no slot clicked: no edit, no snapshot
    }
    TEditScope scope(*Bracket);
    {
      std::lock_guard lock(SongLock());
      BoxButtonClick(Song.Arrangement, box);
    }
    SeqMath();
    SeqManager->update();
  });
}

void TFormMain::StopReset() {
  {
    std::lock_guard lock(SongLock());
    qv::StopReset(Song.Arrangement);
    Song.Arrangement.PlayedBox = 1;
  }
  const TStepSet steps = PositionRow.ResetPlayedBox();
  if (CellGrid) CellGrid->UpdateSteps(steps);
  if (SeqManager) SeqManager->update();
  for (const char* name : {"GaugeVol0_1", "GaugeVol0_2"})
    if (auto* g = Ctl<QProgressBar>(name)) g->setValue(0);
}

void TFormMain::SpBtnShow1Click(int track) {
  if (transport_) transport_->Clock.Sequencer().SetShowTrack(track);
}


void TFormMain::ShowNote(int note) {
  const TNoteMarks m = NoteMarks(note);
  if (m.MainKey && Channels().KeyboardMain) Channels().KeyboardMain->SetKeyColor(m.MainKey, clKeyLit);
  if (m.LargeKey && FormLargeKeys) FormLargeKeys->Keys()->SetKeyColor(m.LargeKey, clKeyLit);
  if (m.StaffHead && Channels().Staff) Channels().Staff->SetHead(m.StaffHead, true);
}

}  // namespace qv
