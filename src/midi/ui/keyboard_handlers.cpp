// The on-screen keyboards, note entry from played keys, and the key display shared by both
// keyboards, the staff and the note-name panel.
#include <QLabel>
#include <QSlider>

#include "grid/cell_handlers.h"
#include "midi/channel_rules.h"
#include "midi/keyboard_layout.h"
#include "midi/live_send.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "song/note_names.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

// Note numbers the keyboard has no key object for are simply skipped.
void TChannelPart::InitKeyboard() {
  // The keys keep their hint as a property: the keyboard shows no tooltips.
  for (int n = 0; n < 128; ++n)
    if (QObject* key = KeyboardMain->findChild<QObject*>(QString("Key%1").arg(n), Qt::FindDirectChildrenOnly))
      key->setProperty("Hint", QString::fromStdString(KeyHint(n)));
}

// Unlike LargeKeyDown, a press here also enters the note into the song.
void TChannelPart::Key36MouseDown(int note) {
  TAppState& app = context_.App();
  const int ch = app.FChannel;
  SendLive(host_.MidiOut(),
           [&](IMWMIDIOut& out) { out.SendNoteOn(ch, note, VolumeFromPos(volume_->value())); });
  // The channel is recorded with the note because FChannel can change while the key is down;
  // Key36MouseUp asks this record where to send the note-off.
  SoundingMain.Pressed(note, ch);
  LightNote(note);
  // Must be set before EnterNotes, which takes the note from NoteNr and not from a parameter.
  app.NoteNr = note;
  EnterNotes();
}

void TChannelPart::Key36MouseUp(int note) {
  const int ch = SoundingMain.Released(note, context_.App().FChannel);
  SendLive(host_.MidiOut(), [&](IMWMIDIOut& out) { out.SendNoteOff(ch, note, 0); });
  RestoreNote(note);
}

// The message goes out before the display changes: a failed send lights nothing.
void TChannelPart::LargeKeyDown(int note) {
  const int ch = context_.App().FChannel;
  SendLive(host_.MidiOut(),
           [&](IMWMIDIOut& out) { out.SendNoteOn(ch, note, VolumeFromPos(volume_->value())); });
  // The large keyboard keeps its own record, apart from that of the main keyboard and of MIDI
  // input.
  SoundingLarge.Pressed(note, ch);
  LightNote(note);
}

void TChannelPart::LargeKeyUp(int note) {
  const int ch = SoundingLarge.Released(note, context_.App().FChannel);
  SendLive(host_.MidiOut(), [&](IMWMIDIOut& out) { out.SendNoteOff(ch, note, 0); });
  RestoreNote(note);
}

void TChannelPart::EnterNotes() {
  // The qv:: prefix is needed: inside the class the plain name would find this member instead of
  // the free function that fills the cells.
  const std::vector<int> cells = qv::EnterNotes(context_.Song(), context_.Bracket(), context_.App().NoteNr);
  host_.CellsChanged(cells);
}

// Notes outside kMainFirst to kMainLast may sound but are shown nowhere, not even on the large
// keyboard.
void TChannelPart::LightNote(int note) {
  if (note < kMainFirst || note > kMainLast) return;
  KeyboardMain->SetKeyColor(note, clKeyLit);
  if (large_) large_->SetKeyColor(note, clKeyLit);
  Staff->SetHead(StaffHead(note), true);
  PanelNotes->setText(QString::fromStdString(NoteName(note)));
}

// The note name stays in PanelNotes after the key goes dark; ResetKeys is what clears it.
void TChannelPart::RestoreNote(int note) {
  if (note < kMainFirst || note > kMainLast) return;
  KeyboardMain->RestoreKey(note);
  if (large_) large_->RestoreKey(note);
  Staff->SetHead(StaffHead(note), false);
}

void TChannelPart::ResetKeys() {
  // Until this flag is set the call leaves the whole display as it is.
  if (!context_.App().FrmLargeKeysReady) return;
  for (int n = kMainFirst; n <= kMainLast; ++n) RestoreNote(n);
  PanelNotes->clear();
}

namespace {

// The status is two hex digits as text: "90" to "9F" are note-ons for the 16 channels.
bool NoteOnText(const std::string& status) { return status.size() == 2 && status[0] == '9'; }

}  // namespace

void TChannelPart::KeybPlayingNoteOn() {
  if (!NoteOnText(MidiIn.sStatus)) return;
  // Velocity "00" lights nothing, since a note-on with zero velocity means note-off in MIDI.
  for (int n = kMainFirst; n <= kMainLast; ++n)
    if (MidiIn.sData1 == HexByte(std::uint8_t(n)) && MidiIn.sData2 != "00") LightNote(n);
}

void TChannelPart::KeybPlayingNoteOff() {
  if (!NoteOnText(MidiIn.sStatus)) return;
  // Looks for that zero-velocity form: note 60 is hex 3C, so its data text would be "3C 00".
  for (int n = kMainFirst; n <= kMainLast; ++n)
    if (MidiIn.sData1Data2 == HexByte(std::uint8_t(n)) + " 00") RestoreNote(n);
}

}  // namespace qv
