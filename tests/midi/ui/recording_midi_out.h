/*
 * Turns each MIDI call into a line of text and notes beside it whether a live send was active at
 * that moment. Every override goes through add, which formats with Line; tests build their
 * expected text with Line too, so both sides share one format.
 */
#pragma once
// An output that records every call as one line, "NoteOn 1 60 126", in order, and whether it
// was sent as a live event.
#include <string>
#include <vector>

#include "midi/live_send.h"
#include "midi/midi_out.h"

namespace qvtest {

class RecordingMidiOut : public qv::IMWMIDIOut {
 public:
  std::vector<std::string> sent;
  std::vector<bool> live;  // one for each line of sent
  // Empties both lists together, so that an index still means the same call in each.
  void clear() {
    sent.clear();
    live.clear();
  }

  void SendNoteOn(qv::TMIDIChannel c, int note, int velocity) override { add("NoteOn", c, note, velocity); }
  void SendNoteOff(qv::TMIDIChannel c, int note, int velocity) override { add("NoteOff", c, note, velocity); }
  void SendProgramChange(qv::TMIDIChannel c, int program) override { add("Program", c, program); }
  void SendChannelVolumeChange(qv::TMIDIChannel c, int v) override { add("Volume", c, v); }
  void SendPanChange(qv::TMIDIChannel c, int v) override { add("Pan", c, v); }
  void SendModulationWheelChangeHR(qv::TMIDIChannel c, int v) override { add("Mod", c, v); }
  void SendPitchWheelChange(qv::TMIDIChannel c, int v) override { add("Pitch", c, v); }
  void ResetAllControllers(qv::TMIDIChannel c) override { add("ResetCtrl", c); }
  void SwitchAllNotesOff(qv::TMIDIChannel c) override { add("NotesOff", c); }

  // A negative a or b is left out, while 0 is written: Line("NotesOff", 1) gives "NotesOff 1".
  static std::string Line(const std::string& op, int c, int a = -1, int b = -1) {
    std::string s = op + " " + std::to_string(c);
    if (a >= 0) s += " " + std::to_string(a);
    if (b >= 0) s += " " + std::to_string(b);
    return s;
  }

 private:
  void add(const std::string& op, int c, int a = -1, int b = -1) {
    sent.push_back(Line(op, c, a, b));
    // Read during the call, since the state may have changed by the time a test looks.
    live.push_back(qv::TLiveSend::Active());
  }
};

}  // namespace qvtest
