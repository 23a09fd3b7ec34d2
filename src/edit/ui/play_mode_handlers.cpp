// Play mode, "7Chord", strum interval, manual note entry and the note tracks' channels.
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <mutex>

#include "edit/edit_bracket.h"
#include "edit/ui/track_rows_part.h"
#include "grid/cell_marks.h"
#include "midi/midi_out.h"
#include "platform/dialogs.h"
#include "song/note_names.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

void TTrackRowsPart::ShowPlayMode(int t) {
  QToolButton* mode = Note(t).Mode;
  const bool chords = context_.Song().Note(t).Chords;
  SetGlyph(mode, chords ? "Chord.bmp" : "ChordNot.bmp");
  mode->setText(chords ? "Chord" : "Single");
}

void TTrackRowsPart::SpBtnMode1Click(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  // Silenced before the flag flips, so what the old mode started is off when the new one applies.
  StpTr(t);
  TNoteTrack& n = context_.Song().Note(t);
  {
    std::lock_guard lock(SongLock());
    n.Chords = !n.Chords;
    // Seven goes with Chords: leaving chord mode clears it, and SpBtnSeven1Click turns Chords on
    // whenever it writes Seven.
    if (!n.Chords) n.Seven = false;
  }
  Note(t).Seven->setChecked(n.Seven);
  ShowPlayMode(t);
  // The keyboard panel's channel again, which the silencing moved to the track's.
  TAppState& app = context_.App();
  app.FChannel = host_.KeyboardChannel();
  if (IMWMIDIOut* out = host_.MidiOut()) out->ResetAllControllers(app.FChannel);
}

void TTrackRowsPart::SpBtnSeven1Click(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  TNoteTrack& n = context_.Song().Note(t);
  const bool down = Note(t).Seven->isChecked();
  // Read before Chords is overwritten below. Pressing or releasing 7Chord both end in chord mode;
  // a release gives chords without the seventh flag.
  const bool toChords = !n.Chords;
  if (toChords) StpTr(t);
  {
    std::lock_guard lock(SongLock());
    n.Seven = down;
    n.Chords = true;
  }
  if (toChords) ShowPlayMode(t);
}

void TTrackRowsPart::SpinInterval1Change(int t) {
  KeepNoteSpin(t, &TNoteTrack::PickedInterval, &TNoteRow::Interval);
}

void TTrackRowsPart::SpinInterval1DblClick(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsNoteTrack(t)) return;
  Note(t).Interval->setValue(5);  // runs the change when it differs
  // setValue emits nothing when the spin already shows 5, so this call makes sure that 5 is stored
  // in the model as well.
  SpinInterval1Change(t);
}

void TTrackRowsPart::SpBtnKeyBrd1Click(int t) {
  if (!IsNoteTrack(t)) return;
  TAppState& app = context_.App();
  const bool down = Note(t).KeyBrd->isChecked();
  app.Transport.Stoppa = true;
  // WasPlay is up just for the span of PressStop, and just when entry is switched on during
  // playback.
  if (down && context_.Playing()) app.WasPlay = true;
  host_.PressStop();
  app.WasPlay = false;
  for (int u = 1; u <= kNoteTracks; ++u) {
    if (u == t) continue;
    Note(u).KeyBrd->setChecked(false);
    SetGlyph(Note(u).KeyBrd, "KeyBNot.bmp");
  }
  TProject& song = context_.Song();
  {
    std::lock_guard lock(SongLock());
    // At most one note track has manual entry. Pressing track 3 sets 3 and clears the rest;
    // releasing it clears them all.
    for (int u = 1; u <= kNoteTracks; ++u) song.Note(u).ManualEntry = (u == t) && down;
  }
  if (down) {
    SetGlyph(Note(t).KeyBrd, "Vel.bmp");
    context_.Dialogs().ShowMessage(
        "Manually note adding selected. The program will clear all notes from track " + std::to_string(t) +
        " when starting.");
  } else {
    SetGlyph(Note(t).KeyBrd, "KeyBNot.bmp");
  }
  // Taken again after the message, which is shown without the lock, and after the ManualEntry
  // flags are in place.
  std::lock_guard lock(SongLock());
  UpdateCellUsed(song.Grid, app);
}

void TTrackRowsPart::Spin1ChChange(int t) {
  if (!IsNoteTrack(t)) return;
  // Channels are switched off both before and after the instrument is shown; FChannel is left on
  // the last channel.
  AllChannelsOff();
  ShowTrackInstrument(t);
  AllChannelsOff();
  std::lock_guard lock(SongLock());
  UpdateCellUsed(context_.Song().Grid, context_.App());
}

// Channels counts from 0 and tracks from 1, so track t reads entry t - 1.
void TTrackRowsPart::ShowTrackInstrument(int t) {
  if (!IsNoteTrack(t)) return;
  // A damaged file can bring a program outside 0..127; the nearest one is shown.
  const int program = std::clamp(context_.Song().Channels[t - 1].Instr, 0, 127);
  Note(t).Instr->setText(QString::fromStdString(InstrArray()[program]));
}

void TTrackRowsPart::RefreshTrackChannels() {
  for (int t = 1; t <= kNoteTracks; ++t) Spin1ChChange(t);
  // Each Spin1ChChange leaves FChannel on the last channel it silenced, so the keyboard panel's
  // channel is restored after the loop.
  context_.App().FChannel = host_.KeyboardChannel();
}

}  // namespace qv
