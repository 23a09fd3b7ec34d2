/*
 * Turns timer ticks and GUI calls into lists of actions, then sends those lists to the outputs.
 * Playback state is read and changed under SongLock(), and the lock is dropped before
 * DispatchActions, so a slow output does not keep others from the song. Ticks fill lists kept in
 * the object, while GUI calls that produce actions go through Run with a list of their own.
 * BeginPause and BeginStop only set state and send nothing, so ending the notes takes a further
 * call to SilenceNotes or Silence.
 */
#include "sequencer/sequencer.h"

#include <algorithm>

#include <mutex>
#include <string>

#include "sequencer/step_engine.h"
#include "sequencer/voices.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// A device's error is kept (the first of the tick) for the display.
template <class TSend>
void ToMidi(const TSeqOutputs& o, std::string& error, TSend send) {
  if (!o.Midi) return;
  try {
    // Only an EMWError is caught. The loop in DispatchActions then goes on, so one failed message
    // does not hold back those after it.
    send(*o.Midi);
  } catch (const EMWError& e) {
    if (error.empty()) error = e.what();
  }
}

// Splits the operations between the two passes of DispatchActions: true goes to Send, the rest to
// Show. A new output operation must be listed here as well as in Send, or it ends in Show's
// default and is lost.
bool IsSend(SeqOp op) {
  switch (op) {
    case SeqOp::NoteOn:
    case SeqOp::NoteOff:
    case SeqOp::AllNotesOff:
    case SeqOp::SampleStart:
    case SeqOp::SampleStop:
    case SeqOp::StrumStart:
    case SeqOp::StrumStop:
      return true;
    default:
      return false;
  }
}

void Send(const TSeqAction& a, const TSeqOutputs& o, std::string& error) {
  // Told before the outputs are checked, so the observer hears of a message even when no device is
  // assigned.
  if (o.Observer) o.Observer->Sending(a);
  switch (a.Op) {
    case SeqOp::NoteOn:
      ToMidi(o, error, [&a](IMWMIDIOut& m) { m.SendNoteOn(a.A, a.B, a.C); });
      break;
    case SeqOp::NoteOff:
      ToMidi(o, error, [&a](IMWMIDIOut& m) { m.SendNoteOff(a.A, a.B, a.C); });
      break;
    case SeqOp::AllNotesOff:
      ToMidi(o, error, [&a](IMWMIDIOut& m) { m.SwitchAllNotesOff(a.A); });
      break;
    case SeqOp::SampleStart:
      if (o.Sampler) o.Sampler->Start(a.A);
      break;
    case SeqOp::SampleStop:
      if (o.Sampler) o.Sampler->Stop(a.A);
      break;
    case SeqOp::StrumStart:
      if (o.Strums) o.Strums->StartStrum(a.A, a.B);
      break;
    case SeqOp::StrumStop:
      if (o.Strums) o.Strums->StopStrum(a.A);
      break;
    default:
      break;
  }
}

void Show(const TSeqAction& a, ISeqDisplay& d) {
  switch (a.Op) {
    case SeqOp::ResetKeys:
      d.ResetKeys();
      break;
    case SeqOp::ShowNote:
      d.ShowNote(a.A);
      break;
    case SeqOp::NoteCaption:
      d.NoteCaption(a.A);
      break;
    case SeqOp::StepShown:
      d.StepShown(a.A, a.B);
      break;
    case SeqOp::SlotInPlay:
      d.SlotInPlay(a.A);
      break;
    case SeqOp::EntryCursor:
      d.EntryCursor(a.A, a.B, a.C);
      break;
    case SeqOp::Counted:
      d.Counted(a.A);
      break;
    default:
      break;
  }
}

}  // namespace

void DispatchActions(const TSeqActions& actions, const TSeqOutputs& o) {
  // Every message of the step goes out before anything for the display, so that no display
  // work (or a lock it takes) ever sits between one track's messages and the next.
  std::string error;
  for (const TSeqAction& a : actions)
    if (IsSend(a.Op)) Send(a, o, error);
  if (!o.Display) return;
  bool shown = false;
  for (const TSeqAction& a : actions)
    if (!IsSend(a.Op)) {
      Show(a, *o.Display);
      shown = true;
    }
  // The error goes in before Publish, so one Publish covers it and the updates; a list with
  // neither publishes nothing.
  if (!error.empty()) o.Display->MidiError(error.c_str());
  if (shown || !error.empty()) o.Display->Publish();
}

TSequencer::TSequencer(const TProject& song, TSeqOutputs outputs) : song_(song), outputs_(outputs) {
  // Clearing a list keeps its capacity, so a tick allocates only when it decides more actions than
  // are reserved here.
  actions_.reserve(128);
  for (TSeqActions& a : strum_actions_) a.reserve(32);
}

void TSequencer::SetOutputs(TSeqOutputs outputs) { outputs_ = outputs; }

template <class F>
void TSequencer::Run(F&& decide) {
  // A list of its own: the timer thread may still be sending actions_ after it has released the
  // lock, so a GUI call must not touch that one.
  TSeqActions local;
  {
    std::lock_guard lock(SongLock());
    decide(local);
  }
  DispatchActions(local, outputs_);
}

namespace {

// Place in the song counted from 0: slot 3, step 5 gives 2 * 16 + 4 = 36. StepNr 0 (ready) and 20
// (stopping) give -1.
std::int64_t SongStepOfState(const TSeqState& s) {
  if (s.StepNr < 1 || s.StepNr > kSteps) return -1;
  return std::int64_t{s.PlayedBox - 1} * kSteps + (s.StepNr - 1);
}

}  // namespace

std::int64_t TSequencer::Tick() {
  actions_.clear();
  std::int64_t played = -1;
  {
    std::lock_guard lock(SongLock());
    // Read before PlayTick, which moves StepNr and perhaps PlayedBox on to the next step.
    if (!state_.Stoppa && !state_.SeqStop) played = SongStepOfState(state_);
    PlayTick(song_, state_, actions_);
  }
  DispatchActions(actions_, outputs_);
  return played;
}

std::int64_t TSequencer::NextSongStep() const {
  std::lock_guard lock(SongLock());
  return SongStepOfState(state_);
}

void TSequencer::StrumTick(int track) {
  // Checked before the track serves as an index into strum_actions_.
  if (!IsNoteTrack(track)) return;
  TSeqActions& actions = strum_actions_[track - 1];
  actions.clear();
  {
    std::lock_guard lock(SongLock());
    qv::StrumTick(song_, state_, track, actions);
  }
  // The list holds this track's actions alone, so tagging starts at 0.
  TagTrack(actions, 0, track);
  DispatchActions(actions, outputs_);
}

void TSequencer::ClearStoppa() {
  std::lock_guard lock(SongLock());
  // StepNr, Lnr and PlayedBox stay as they are, so Play after a pause goes on from the same step.
  state_.Stoppa = false;
}

void TSequencer::BeginPause() {
  std::lock_guard lock(SongLock());
  state_.Stoppa = true;
}

void TSequencer::BeginStop() {
  // One lock covers all three changes, so a tick sees either none or all of them.
  std::lock_guard lock(SongLock());
  state_.Stoppa = true;
  state_.Lnr = 0;
  state_.StepNr = kStepStopped;
}

void TSequencer::SilenceNotes() {
  // The qv:: is needed: inside the class the plain name finds this member and hides the free
  // function.
  Run([&](TSeqActions& out) { qv::SilenceNotes(state_, song_, out); });
}

void TSequencer::Silence() {
  Run([&](TSeqActions& out) { qv::Silence(state_, song_, out); });
}

void TSequencer::StopNoteTracks() {
  Run([&](TSeqActions& out) { qv::Stp1_4(state_, song_, out); });
}

void TSequencer::StopTrack(int track) {
  if (!IsNoteTrack(track)) return;
  Run([&](TSeqActions& out) {
    StopNoteTrack(state_, song_, track, out);
    TagTrack(out, 0, track);
  });
}

void TSequencer::ResetPlayback() {
  std::lock_guard lock(SongLock());
  qv::ResetPlayback(state_);
}

void TSequencer::Locate(std::int64_t songStep) {
  Run([&](TSeqActions& out) {
    // 65 slots of 16 steps give places 0..1039. Place 36 becomes slot 36 / 16 + 1 = 3 and step 36
    // % 16 + 1 = 5, with 2 boxes counted as played.
    const std::int64_t at = std::clamp<std::int64_t>(songStep, 0, std::int64_t{kSlots} * kSteps - 1);
    state_.PlayedBox = static_cast<int>(at / kSteps) + 1;
    state_.StepNr = static_cast<int>(at % kSteps) + 1;
    state_.SeqStop = false;
    state_.PlydSBxs = state_.PlayedBox - 1;
    // Sets Lnr for the new slot, without which the next tick would play the old box or none.
    SetMngr(song_.Arrangement, state_, out);
  });
}

void TSequencer::SetShowTrack(int track) {
  std::lock_guard lock(SongLock());
  if (IsNoteTrack(track)) state_.ShowTrack = track;
}

TSeqState TSequencer::State() const {
  std::lock_guard lock(SongLock());
  return state_;
}

}  // namespace qv
