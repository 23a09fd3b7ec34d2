// Play mode, "7Chord", strum interval, manual note entry and the note tracks' channels.
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "edit/edit_bracket.h"
#include "edit/ui/track_ui.h"
#include "grid/cell_marks.h"
#include "song/note_names.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::ShowPlayMode(int t) {
  auto* mode = Ctl<QToolButton>(TrackName("SpBtnMode", t).toLatin1());
  const bool chords = Song.Note(t).Chords;
  SetGlyph(mode, chords ? "Chord.bmp" : "ChordNot.bmp");
  mode->setText(chords ? "Chord" : "Single");
}

void TFormMain::SpBtnMode1Click(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  StpTr(t);
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& n = Song.Note(t);
    n.Chords = !n.Chords;
    if (!n.Chords) n.Seven = false;
  }
  Ctl<QToolButton>(TrackName("SpBtnSeven", t).toLatin1())->setChecked(Song.Note(t).Seven);
  ShowPlayMode(t);
  // The keyboard panel's channel again, which the silencing moved to the track's.
  App.FChannel = Ctl<QSpinBox>("SpinEditCh")->value();
  if (FMidiOut) FMidiOut->ResetAllControllers(App.FChannel);
}

void TFormMain::SpBtnSeven1Click(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  const bool down = Ctl<QToolButton>(TrackName("SpBtnSeven", t).toLatin1())->isChecked();
  const bool toChords = !Song.Note(t).Chords;
  if (toChords) StpTr(t);
  {
    std::lock_guard lock(SongLock());
    Song.Note(t).Seven = down;
    Song.Note(t).Chords = true;
  }
  if (toChords) ShowPlayMode(t);
}

void TFormMain::SpinInterval1Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  std::lock_guard lock(SongLock());
  Song.Note(t).PickedInterval = Ctl<QSpinBox>(TrackName("SpinInterval", t).toLatin1())->value();
}

void TFormMain::SpinInterval1DblClick(int t) {
  TEditScope scope(*Bracket);
  if (!IsNoteTrack(t)) return;
  Ctl<QSpinBox>(TrackName("SpinInterval", t).toLatin1())->setValue(5);  // runs the change when it differs
  SpinInterval1Change(t);
}

void TFormMain::SpBtnKeyBrd1Click(int t) {
  if (!IsNoteTrack(t)) return;
  auto button = [this](int u) { return Ctl<QToolButton>(TrackName("SpBtnKeyBrd", u).toLatin1()); };
  const bool down = button(t)->isChecked();
  App.Transport.Stoppa = true;
  if (down && Playing()) App.WasPlay = true;
  Ctl<QToolButton>("SpBtnStop")->click();
  App.WasPlay = false;
  for (int u = 1; u <= kNoteTracks; ++u) {
    if (u == t) continue;
    button(u)->setChecked(false);
    SetGlyph(button(u), "KeyBNot.bmp");
  }
  {
    std::lock_guard lock(SongLock());
    for (int u = 1; u <= kNoteTracks; ++u) Song.Note(u).ManualEntry = (u == t) && down;
  }
  if (down) {
    SetGlyph(button(t), "Vel.bmp");
    Dialogs().ShowMessage("Manually note adding selected. The program will clear all notes from track " +
                          std::to_string(t) + " when starting.");
  } else {
    SetGlyph(button(t), "KeyBNot.bmp");
  }
  std::lock_guard lock(SongLock());
  UpdateCellUsed(Song.Grid, App);
}

void TFormMain::Spin1ChChange(int t) {
  if (!IsNoteTrack(t)) return;
  AllChannelsOff();
  ShowTrackInstrument(t);
  AllChannelsOff();
  std::lock_guard lock(SongLock());
  UpdateCellUsed(Song.Grid, App);
}

void TFormMain::ShowTrackInstrument(int t) {
  if (!IsNoteTrack(t)) return;
  // A damaged file can bring a program outside 0..127; the nearest one is shown.
  const int program = std::clamp(Song.Channels[t - 1].Instr, 0, 127);
  if (auto* panel = Ctl<QLabel>(TrackName("PanelInstr", t).toLatin1()))
    panel->setText(QString::fromStdString(InstrArray()[program]));
}

void TFormMain::RefreshTrackChannels() {
  for (int t = 1; t <= kNoteTracks; ++t) Spin1ChChange(t);
  App.FChannel = Ctl<QSpinBox>("SpinEditCh")->value();
}

}  // namespace qv
