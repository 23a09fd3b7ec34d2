/*
 * Captures what the sequencer sends and shows as text lines that tests can compare, and builds the
 * songs they play. One recorder fills all four output roles, so the relative order of sends and
 * display calls is kept across them. Calls may come from a timer thread while the test thread
 * reads, so the logs and the set of sounding notes share one mutex. The song builders count boxes,
 * tracks and steps from 1.
 */
#pragma once
// Recording stand-ins for the sequencer's outputs, and small song builders.
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "midi/midi_out.h"
#include "sequencer/seq_interfaces.h"
#include "sequencer/sequencer.h"
#include "song/song_types.h"

namespace qvtest {

// One log of everything sent, in order: "on 1 60 100", "off 10 38 0", "ano 1", "start 5",
// "stop 5", "strum 3 10", "unstrum 3". Display calls go to a separate log; a third one keeps the
// order of both kinds ('s' a send, 'd' a display call, 'P' a publish).
class TRecorder : public qv::IMWMIDIOut,
                  public qv::IBeatSampler,
                  public qv::ISeqDisplay,
                  public qv::IStrumTimers {
 public:
  void SendNoteOn(qv::TMIDIChannel c, int n, int v) override {
    // Log locks m_ itself and std::mutex is not recursive, so the lock below must come after this
    // call.
    Log("on " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v));
    std::lock_guard<std::mutex> l(m_);
    // In MIDI a note-on with velocity 0 ends the note, so it counts as a release here.
    if (v > 0)
      sounding_.insert({c, n});
    else
      sounding_.erase({c, n});
  }
  void SendNoteOff(qv::TMIDIChannel c, int n, int v) override {
    Log("off " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v));
    std::lock_guard<std::mutex> l(m_);
    sounding_.erase({c, n});
  }
  void SwitchAllNotesOff(qv::TMIDIChannel c) override {
    Log("ano " + std::to_string(c));
    std::lock_guard<std::mutex> l(m_);
    // Only the notes of this channel go; other channels keep sounding.
    std::erase_if(sounding_, [c](const auto& p) { return p.first == c; });
  }
  // These controller messages leave no trace, so exact comparisons of the log see only notes and
  // timers.
  void SendProgramChange(qv::TMIDIChannel, int) override {}
  void SendChannelVolumeChange(qv::TMIDIChannel, int) override {}
  void SendPanChange(qv::TMIDIChannel, int) override {}
  void SendModulationWheelChangeHR(qv::TMIDIChannel, int) override {}
  void SendPitchWheelChange(qv::TMIDIChannel, int) override {}
  void ResetAllControllers(qv::TMIDIChannel) override {}

  void Start(int t) override { Log("start " + std::to_string(t)); }
  void Stop(int t) override { Log("stop " + std::to_string(t)); }

  void StartStrum(int t, int gap) override { Log("strum " + std::to_string(t) + " " + std::to_string(gap)); }
  void StopStrum(int t) override { Log("unstrum " + std::to_string(t)); }

  void StepShown(int box, int step) override {
    // The arrangement walk test parses this line with sscanf, so the wording and the order of the
    // numbers must stay.
    Show("step " + std::to_string(box) + " " + std::to_string(step));
  }
  void SlotInPlay(int slot) override { Show("slot " + std::to_string(slot)); }
  void EntryCursor(int t, int b, int s) override {
    Show("cursor " + std::to_string(t) + " " + std::to_string(b) + " " + std::to_string(s));
  }
  void ResetKeys() override { Show("resetkeys"); }
  void ShowNote(int n) override { Show("show " + std::to_string(n)); }
  void NoteCaption(int n) override { Show("caption " + std::to_string(n)); }
  void Counted(int n) override { Show("counted " + std::to_string(n)); }
  void MidiError(const char* m) override { Show(std::string("error ") + m); }
  void Publish() override {
    std::lock_guard<std::mutex> l(m_);
    // A publish shows up only in the order string; the display log gets no line for it.
    order_ += 'P';
  }

  // Hands over the lines since the last call and empties the log, but leaves order_ and sounding_
  // as they are. A test can therefore still ask what sounds after taking the log.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(log_, {});
  }
  std::vector<std::string> TakeDisplay() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(display_, {});
  }
  std::string TakeOrder() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(order_, {});
  }
  // Counts the lines since the last Take, not since the start.
  size_t Count() {
    std::lock_guard<std::mutex> l(m_);
    return log_.size();
  }
  std::set<std::pair<int, int>> Sounding() {
    std::lock_guard<std::mutex> l(m_);
    return sounding_;
  }

  // The outputs point at this recorder, so it must outlive the sequencer; tests declare it first.
  qv::TSeqOutputs Outputs() { return qv::TSeqOutputs{this, this, this, this}; }

 private:
  void Log(std::string s) {
    std::lock_guard<std::mutex> l(m_);
    log_.push_back(std::move(s));
    order_ += 's';
  }
  void Show(std::string s) {
    std::lock_guard<std::mutex> l(m_);
    display_.push_back(std::move(s));
    order_ += 'd';
  }
  std::mutex m_;
  std::vector<std::string> log_;
  std::vector<std::string> display_;
  std::string order_;
  // Pairs of channel and note. A note started twice is held once, so a single release clears it.
  std::set<std::pair<int, int>> sounding_;
};

inline void SetNote(qv::TProject& s, int box, int track, int step, int note, int key = 0) {
  qv::TCell& c = s.Grid.at(box, track, step);
  c.Color = qv::clNote;
  c.Caption = std::to_string(note);
  // Keys is one flat array over all boxes: with 16 steps a box, box 2 step 3 lands at index 18.
  s.Note(track).Keys[(box - 1) * qv::kSteps + step - 1] = key;
}
inline void SetColor(qv::TProject& s, int box, int track, int step, qv::TColor color) {
  s.Grid.at(box, track, step).Color = color;
}
inline void SetSlots(qv::TProject& s, const std::vector<std::string>& captions) {
  // Slots past the given list become "<", which wipes the default boxes; captions beyond kSlots
  // are ignored.
  for (int k = 0; k < qv::kSlots; ++k)
    s.Arrangement.Slots[k].Caption = k < static_cast<int>(captions.size()) ? captions[k] : "<";
}
// A quiet song at full velocity: every track single-note, no cells.
inline qv::TProject QuietSong() {
  // The arrangement keeps its default, slots 1 to 6, which several tests count on.
  qv::TProject s;
  for (int t = 1; t <= qv::kNoteTracks; ++t) {
    s.Note(t).Chords = false;
    s.Note(t).VolumePos = -100;
  }
  for (int t = 5; t <= qv::kTracks; ++t) s.Beat(t).VolumePos = -90;
  return s;
}

}  // namespace qvtest
