// The on-screen keyboard, note entry from played keys, and the key display shared by both
// keyboards, the staff and the note-name panel.
#include <QLabel>
#include <QSlider>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "grid/cell_handlers.h"
#include "grid/ui/cell_grid_view.h"
#include "midi/channel_rules.h"
#include "midi/keyboard_layout.h"
#include "midi/ui/form_large_keys.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "song/note_names.h"

namespace qv {

void TFormMain::InitKeyboard() {
  // The keys keep their hint as a property: the keyboard shows no tooltips.
  for (int n = 0; n < 128; ++n)
    if (QObject* key = KeyboardMain->findChild<QObject*>(QString("Key%1").arg(n), Qt::FindDirectChildrenOnly))
      key->setProperty("Hint", QString::fromStdString(KeyHint(n)));
}

void TFormMain::Key36MouseDown(int note) {
  const int ch = App.FChannel;
  if (FMidiOut) FMidiOut->SendNoteOn(ch, note, VolumeFromPos(Ctl<QSlider>("TrackBarMVol")->value()));
  SoundingMain.Pressed(note, ch);
  LightNote(note);
  App.NoteNr = note;
  EnterNotes();
}

void TFormMain::Key36MouseUp(int note) {
  const int ch = SoundingMain.Released(note, App.FChannel);
  if (FMidiOut) FMidiOut->SendNoteOff(ch, note, 0);
  RestoreNote(note);
}

void TFormMain::EnterNotes() {
  const std::vector<int> cells = qv::EnterNotes(Song, *Bracket, App.NoteNr);
  if (CellGrid) CellGrid->UpdateCells(cells);
}

void TFormMain::LightNote(int note) {
  if (note < kMainFirst || note > kMainLast) return;
  KeyboardMain->SetKeyColor(note, clKeyLit);
  if (FormLargeKeys) FormLargeKeys->Keys()->SetKeyColor(note, clKeyLit);
  Staff->SetHead(StaffHead(note), true);
  PanelNotes->setText(QString::fromStdString(NoteName(note)));
}

void TFormMain::RestoreNote(int note) {
  if (note < kMainFirst || note > kMainLast) return;
  KeyboardMain->RestoreKey(note);
  if (FormLargeKeys) FormLargeKeys->Keys()->RestoreKey(note);
  Staff->SetHead(StaffHead(note), false);
}

void TFormMain::ResetKeys() {
  if (!App.FrmLargeKeysReady) return;
  for (int n = kMainFirst; n <= kMainLast; ++n) RestoreNote(n);
  PanelNotes->clear();
}

namespace {

bool NoteOnText(const std::string& status) { return status.size() == 2 && status[0] == '9'; }

}  // namespace

void TFormMain::KeybPlayingNoteOn() {
  if (!NoteOnText(MidiIn.sStatus)) return;
  for (int n = kMainFirst; n <= kMainLast; ++n)
    if (MidiIn.sData1 == HexByte(std::uint8_t(n)) && MidiIn.sData2 != "00") LightNote(n);
}

void TFormMain::KeybPlayingNoteOff() {
  if (!NoteOnText(MidiIn.sStatus)) return;
  for (int n = kMainFirst; n <= kMainLast; ++n)
    if (MidiIn.sData1Data2 == HexByte(std::uint8_t(n)) + " 00") RestoreNote(n);
}

}  // namespace qv
