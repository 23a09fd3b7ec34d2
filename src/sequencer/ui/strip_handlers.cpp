// The arrangement strip's handlers, and the followed track of the keyboard display and the
// notes it lights.
#include <mutex>

#include "edit/edit_bracket.h"
#include "sequencer/arrangement.h"
#include "sequencer/note_display.h"
#include "sequencer/ui/arrangement_strip.h"
#include "sequencer/ui/transport_part.h"
#include "sequencer/ui/transport_parts.h"
#include "song/song_lock.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {

void TTransportPart::SText1Click(int slot) {
  Guarded(context_.Dialogs(), [&] {
    host_.SaveUndoText();  // a selection is no edit: it arms no snapshot
    {
      std::lock_guard lock(SongLock());
      SlotClick(context_.Song().Arrangement, slot);
    }
    SeqManager->update();
  });
}

void TTransportPart::SText1DblClick(int slot) {
  Guarded(context_.Dialogs(), [&] {
    // Clearing a slot changes the song, so it is an undo step like every other edit.
    TEditScope scope(context_.Bracket());
    {
      std::lock_guard lock(SongLock());
      SlotDblClick(context_.Song().Arrangement, slot);
    }
    SeqMath();
    SeqManager->update();
  });
}

void TTransportPart::SpBtnBox1Click(int box) {
  Guarded(context_.Dialogs(), [&] {
    {
      std::lock_guard lock(SongLock());
      if (context_.Song().Arrangement.Rutanr >= kNoSlot) return;  // no slot clicked: no edit, no snapshot
    }
    TEditScope scope(context_.Bracket());
    {
      std::lock_guard lock(SongLock());
      BoxButtonClick(context_.Song().Arrangement, box);
    }
    SeqMath();
    SeqManager->update();
  });
}

void TTransportPart::StopReset() {
  {
    std::lock_guard lock(SongLock());
    qv::StopReset(context_.Song().Arrangement);
    context_.Song().Arrangement.PlayedBox = 1;
  }
  host_.ResetPlayedBox();
  if (SeqManager) SeqManager->update();
  host_.ClearTrack0Meters();
}

void TTransportPart::SpBtnShow1Click(int track) {
  if (parts_) parts_->Clock.Sequencer().SetShowTrack(track);
}

void TTransportPart::ShowNote(int note) { host_.ShowNoteMarks(NoteMarks(note)); }

}  // namespace qv
