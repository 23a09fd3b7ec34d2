// Handlers of the note tracks' generator settings, root, cast and Create buttons.
#include <QComboBox>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "edit/cast.h"
#include "edit/edit_bracket.h"
#include "edit/transpose.h"
#include "edit/ui/track_ui.h"
#include "generate/randomize.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// The regeneration reads every setting from its control at the moment it runs. The draw
// direction is the exception: it changes only through its own list's handler.
void ReadGeneratorSettings(const TFormMain& f, TNoteTrack& n, int t) {
  n.RootIndex = f.findChild<QComboBox*>(TrackName("CBoxRoot", t))->currentIndex();
  n.KeyIndex = f.findChild<QComboBox*>(TrackName("CBoxKey", t))->currentIndex();
  n.Sequence = f.findChild<QSpinBox*>(TrackName("SpinSeq", t))->value();
  n.Density = f.findChild<QSpinBox*>(TrackName("SpinDens", t))->value();
  n.ScaleWidth = f.findChild<QSpinBox*>(TrackName("SpinWidth", t))->value();
  n.CastNumber = f.findChild<QSpinBox*>(TrackName("SpinCast", t))->value();
  n.CastMode = f.findChild<QComboBox*>(TrackName("CBoxCast", t))->currentIndex();
}

enum class TRegen { Seq, Width };

}  // namespace

void TFormMain::StpTr(int track) {
  App.FChannel = track;
  if (FMidiOut) FMidiOut->SwitchAllNotesOff(track);
}

void TFormMain::Stp1_4() {
  for (int t = 1; t <= kNoteTracks; ++t) StpTr(t);
}

void TFormMain::AllChannelsOff() {
  for (int c = 1; c <= kChannels; ++c) {
    App.FChannel = c;
    if (FMidiOut) FMidiOut->SwitchAllNotesOff(c);
  }
}

// Silences note track t and generates it afresh from its settings.
static void Regenerate(TFormMain& f, int t, TRegen kind) {
  {
    std::lock_guard lock(SongLock());
    ReadGeneratorSettings(f, f.Song.Note(t), t);
  }
  f.App.FChannel = t;
  if (f.FMidiOut) f.FMidiOut->SwitchAllNotesOff(t);
  {
    std::lock_guard lock(SongLock());
    if (kind == TRegen::Width)
      WidthChange(f.Song, t, f.Rng);
    else
      ChangeSeq(f.Song, t, f.Rng);
  }
  f.CellGrid->UpdateAll();
}

void TFormMain::CBoxRoot1Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  const int index = Ctl<QComboBox>(TrackName("CBoxRoot", t).toLatin1())->currentIndex();
  bool hasNotes = false;
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& n = Song.Note(t);
    const int root = n.RootIndex;  // the root in force, not the list's new item
    ReadGeneratorSettings(*this, n, t);
    n.RootIndex = root;
    hasNotes = TrackHasNotes(Song, t);
  }
  if (!hasNotes) StpTr(t);
  {
    std::lock_guard lock(SongLock());
    RootChange(Song, t, index, Rng);
  }
  CellGrid->UpdateAll();
}

void TFormMain::CBoxKey1Change(int t) {
  TEditScope scope(*Bracket);
  if (IsNoteTrack(t)) Regenerate(*this, t, TRegen::Seq);
}

void TFormMain::SpinSeq1Change(int t) {
  TEditScope scope(*Bracket);
  if (IsNoteTrack(t)) {
    Regenerate(*this, t, TRegen::Seq);
  } else if (IsBeatTrack(t)) {
    SpinDens5Change(t);  // the same re-randomisation, within this edit
  }
}

void TFormMain::SpinDens1Change(int t) {
  TEditScope scope(*Bracket);
  if (IsNoteTrack(t)) Regenerate(*this, t, TRegen::Seq);
}

void TFormMain::SpinWidth1Change(int t) {
  TEditScope scope(*Bracket);
  if (IsNoteTrack(t)) Regenerate(*this, t, TRegen::Width);
}

void TFormMain::CBoxUpDown1Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    Song.Note(t).UpDown = Ctl<QComboBox>(TrackName("CBoxUpDown", t).toLatin1())->currentIndex() == 0 ? 0 : 1;
  }
  Regenerate(*this, t, TRegen::Seq);
}

void TFormMain::SpinCast1Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  std::lock_guard lock(SongLock());
  Song.Note(t).CastNumber = Ctl<QSpinBox>(TrackName("SpinCast", t).toLatin1())->value();
}

void TFormMain::CBoxCast1Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& n = Song.Note(t);
    n.Sequence = Ctl<QSpinBox>(TrackName("SpinSeq", t).toLatin1())->value();
    n.CastNumber = Ctl<QSpinBox>(TrackName("SpinCast", t).toLatin1())->value();
    n.CastMode = Ctl<QComboBox>(TrackName("CBoxCast", t).toLatin1())->currentIndex();
    ApplyCast(Song, t);
  }
  CellGrid->UpdateAll();
}

void TFormMain::SpBtnCreate1Click(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    ReadGeneratorSettings(*this, Song.Note(t), t);
    UpdateDrawRanges(Song.Note(t), 4);
  }
  StpTr(t);
  {
    std::lock_guard lock(SongLock());
    RandomizeNoteTrack(Song, t, Rng);
  }
  CellGrid->UpdateAll();
  BusyWait(100);  // a short pause between the new notes and their cast
  if (Ctl<QComboBox>(TrackName("CBoxCast", t).toLatin1())->currentIndex() != kNoCast) CBoxCast1Change(t);
}

}  // namespace qv
