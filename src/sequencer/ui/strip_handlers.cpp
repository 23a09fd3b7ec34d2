// The arrangement strip's handlers, the followed track of the keyboard display and the keys it
// lights, and solo and mute.
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "app/ui/main_bracket.h"
#include "app/ui/secondary_windows.h"
#include "sequencer/arrangement.h"
#include "sequencer/note_display.h"
#include "sequencer/solo_mute.h"
#include "sequencer/ui/arrangement_strip.h"
#include "sequencer/ui/guarded.h"
#include "sequencer/ui/transport_parts.h"
#include "song/note_names.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::SText1Click(int slot) {
  Guarded(*this, [&] {
    SaveUndoText();  // a selection is no edit: it arms no snapshot
    {
      std::lock_guard lock(SongLock());
      SlotClick(Song.Arrangement, slot);
    }
    SeqManager->update();
  });
}

void TFormMain::SText1DblClick(int slot) {
  Guarded(*this, [&] {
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
  Guarded(*this, [&] {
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

void TFormMain::SpBtnShow1Click(int track) {
  if (transport_) transport_->Clock.Sequencer().SetShowTrack(track);
}

void TFormMain::SoloMuteChanged(int track, bool solo) {
  if (track < 0 || track > kTracks) return;
  auto* button = Ctl<QToolButton>(QString(solo ? "SpBtnSolo%1" : "SpBtnMute%1").arg(track).toLatin1());
  if (!button) return;
  Guarded(*this, [&] {
    TEditScope scope(*Bracket);
    const bool down = button->isChecked();
    {
      std::lock_guard lock(SongLock());
      if (solo)
        SoloTrack(Song, track, down);
      else
        MuteTrack(Song, track, down);
    }
    // The buttons show the states the operation left (a solo releases the others).
    for (int t = 0; t <= kTracks; ++t) {
      for (bool s : {true, false}) {
        auto* b = Ctl<QToolButton>(QString(s ? "SpBtnSolo%1" : "SpBtnMute%1").arg(t).toLatin1());
        if (!b) continue;
        const QSignalBlocker block(b);
        b->setChecked(s ? SoloDown(Song, t) : MuteDown(Song, t));
      }
    }
    Tr0Vol = qv::Tr0Vol(Song);  // the audio file's mixer takes it once it exists
  });
}

namespace {

void SetKeyColor(QWidget* key, int note, bool grey) {
  if (!key) return;
  const bool black = NoteName(note).find('#') != std::string::npos;
  key->setStyleSheet(grey ? "background:gray" : black ? "background:black" : "background:white");
}

}  // namespace

void TFormMain::ShowNote(int note) {
  const TNoteMarks m = NoteMarks(note);
  if (m.MainKey) {
    SetKeyColor(Ctl<QWidget>(QString("Key%1").arg(m.MainKey).toLatin1()), m.MainKey, true);
    greyKeys_.set(m.MainKey);
  }
  if (m.LargeKey && FormLargeKeys)
    SetKeyColor(FormLargeKeys->findChild<QWidget*>(QString("Key_%1").arg(m.LargeKey)), m.LargeKey, true);
  if (m.StaffHead)
    if (auto* head = Ctl<QWidget>(QString("Not%1").arg(m.StaffHead).toLatin1())) head->show();
}

void TFormMain::ResetKeys() {
  if (!App.FrmLargeKeysReady) return;
  for (int n = 12; n <= 108; ++n) {
    if (!greyKeys_.test(n)) continue;
    SetKeyColor(Ctl<QWidget>(QString("Key%1").arg(n).toLatin1()), n, false);
    if (FormLargeKeys && n >= 24 && n <= 96)
      SetKeyColor(FormLargeKeys->findChild<QWidget*>(QString("Key_%1").arg(n)), n, false);
  }
  greyKeys_.reset();
  for (int n = 36; n <= 88; ++n)
    if (auto* head = Ctl<QWidget>(QString("Not%1").arg(n).toLatin1())) head->hide();
  if (auto* caption = Ctl<QLabel>("PanelNotes")) caption->clear();
}

}  // namespace qv
