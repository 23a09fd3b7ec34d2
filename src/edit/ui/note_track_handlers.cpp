// Handlers of the note tracks' generator settings, root, cast and Create buttons.
#include <QComboBox>
#include <QSpinBox>
#include <QToolButton>
#include <chrono>
#include <mutex>
#include <thread>

#include "edit/cast.h"
#include "edit/edit_bracket.h"
#include "edit/transpose.h"
#include "edit/ui/track_rows_part.h"
#include "generate/randomize.h"
#include "grid/ui/cell_grid_view.h"
#include "midi/midi_out.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

// The regeneration reads every setting from its control at the moment it runs. The draw
// direction is the exception: it changes only through its own list's handler.
void TTrackRowsPart::ReadGeneratorSettings(TNoteRow& r, int t) {
  // Takes no lock itself: Regenerate, CBoxRoot1Change and SpBtnCreate1Click call it while they
  // hold SongLock.
  TNoteTrack& n = context_.Song().Note(t);
  n.RootIndex = r.Root->currentIndex();
  n.KeyIndex = r.Key->currentIndex();
  n.Sequence = seq_[t]->value();
  n.Density = dens_[t]->value();
  n.ScaleWidth = r.Width->value();
  n.CastNumber = r.CastNr->value();
  n.CastMode = r.Cast->currentIndex();
}

// FChannel moves to the given channel even without a MIDI output. A caller that needs the keyboard
// panel's channel afterwards has to set it back, as SpBtnMode1Click and RefreshTrackChannels do.
void TTrackRowsPart::SwitchOff(int channel) {
  context_.App().FChannel = channel;
  if (IMWMIDIOut* out = host_.MidiOut()) out->SwitchAllNotesOff(channel);
}

void TTrackRowsPart::StpTr(int track) { SwitchOff(track); }

void TTrackRowsPart::Stp1_4() {
  for (int t = 1; t <= kNoteTracks; ++t) StpTr(t);
}

void TTrackRowsPart::AllChannelsOff() {
  for (int c = 1; c <= kChannels; ++c) SwitchOff(c);
}

// Silences note track t and generates it afresh from its settings.
void TTrackRowsPart::Regenerate(int t, TRegen kind) {
  TProject& song = context_.Song();
  {
    std::lock_guard lock(SongLock());
    ReadGeneratorSettings(Note(t), t);
  }
  // The notes go off between two locked sections, so SongLock is not held during the MIDI call.
  StpTr(t);
  {
    std::lock_guard lock(SongLock());
    if (kind == TRegen::Width)
      WidthChange(song, t, rng_);
    else
      ChangeSeq(song, t, rng_);
  }
  cells_->UpdateAll();
}

void TTrackRowsPart::CBoxRoot1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  TProject& song = context_.Song();
  const int index = Note(t).Root->currentIndex();
  bool hasNotes = false;
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& n = song.Note(t);
    // RootChange gets the new index as an argument while the model still holds the old root. With
    // the list moved from 48 to 50, RootIndex reads 48 again when 50 is passed on.
    const int root = n.RootIndex;  // the root in force, not the list's new item
    ReadGeneratorSettings(Note(t), t);
    n.RootIndex = root;
    hasNotes = TrackHasNotes(song, t);
  }
  // Sampled under the lock above; a track that has notes is not silenced here.
  if (!hasNotes) StpTr(t);
  {
    std::lock_guard lock(SongLock());
    RootChange(song, t, index, rng_);
  }
  cells_->UpdateAll();
}

void TTrackRowsPart::CBoxKey1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (IsNoteTrack(t)) Regenerate(t, TRegen::Seq);
}

void TTrackRowsPart::SpinSeq1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (IsNoteTrack(t)) {
    Regenerate(t, TRegen::Seq);
  } else if (IsBeatTrack(t)) {
    SpinDens5Change(t);  // the same re-randomisation, within this edit
  }
}

void TTrackRowsPart::SpinDens1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (IsNoteTrack(t)) Regenerate(t, TRegen::Seq);
}

void TTrackRowsPart::SpinWidth1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (IsNoteTrack(t)) Regenerate(t, TRegen::Width);
}

void TTrackRowsPart::CBoxUpDown1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    // Anything but the first item counts as 1, even an index of -1 for no selection. It is stored
    // before Regenerate because ReadGeneratorSettings leaves the direction out.
    context_.Song().Note(t).UpDown = Note(t).UpDown->currentIndex() == 0 ? 0 : 1;
  }
  Regenerate(t, TRegen::Seq);
}

// The two member pointers pick the model field and the spin that feeds it. The value is stored
// without generating anything, which is what the cast number and the strum interval need.
void TTrackRowsPart::KeepNoteSpin(int t, int TNoteTrack::*field, QSpinBox* TNoteRow::*spin) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  std::lock_guard lock(SongLock());
  context_.Song().Note(t).*field = (Note(t).*spin)->value();
}

void TTrackRowsPart::SpinCast1Change(int t) { KeepNoteSpin(t, &TNoteTrack::CastNumber, &TNoteRow::CastNr); }

void TTrackRowsPart::CBoxCast1Change(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& n = context_.Song().Note(t);
    n.Sequence = seq_[t]->value();
    n.CastNumber = Note(t).CastNr->value();
    n.CastMode = Note(t).Cast->currentIndex();
    // ApplyCast is handed just the song and the track, so the three settings are written to the
    // model first.
    ApplyCast(context_.Song(), t);
  }
  cells_->UpdateAll();
}

void TTrackRowsPart::SpBtnCreate1Click(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  TProject& song = context_.Song();
  {
    std::lock_guard lock(SongLock());
    ReadGeneratorSettings(Note(t), t);
    // Comes after the settings are read and before the notes are drawn, within the same lock as
    // the settings.
    UpdateDrawRanges(song.Note(t), 4);
  }
  StpTr(t);
  {
    std::lock_guard lock(SongLock());
    RandomizeNoteTrack(song, t, rng_);
  }
  cells_->UpdateAll();
  // A short pause between the new notes and their cast.
  std::this_thread::sleep_for(std::chrono::milliseconds(101));
  // The list decides, and with kNoCast the notes stay as drawn. CBoxCast1Change takes SongLock
  // itself, so it is called with no lock held.
  if (Note(t).Cast->currentIndex() != kNoCast) CBoxCast1Change(t);
}

}  // namespace qv
