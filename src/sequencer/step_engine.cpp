/*
 * Plays one step per tick and moves the playback state on to the next. PlayTick first turns the
 * cells of the current step into actions, then advances step and slot, looks up the box for the
 * coming tick and checks for the song's end. The state therefore names the step still to be
 * played, and the first tick after ResetPlayback, with StepNr 0, only prepares step 1. Nothing is
 * sent from here: the caller dispatches the actions in the order they were added.
 */
#include "sequencer/step_engine.h"

#include <charconv>

#include "sequencer/arrangement.h"
#include "sequencer/play_length.h"
#include "sequencer/voices.h"

namespace qv {
namespace {

// The note of a Note cell; false for a caption that is not a number (a damaged grid).
bool CellNote(const TCell& cell, int& note) {
  // The whole caption must be a number: an empty one or "60x" is refused, as is a value outside
  // 0..255.
  const std::string& c = cell.Caption;
  const auto r = std::from_chars(c.data(), c.data() + c.size(), note);
  return r.ec == std::errc() && r.ptr == c.data() + c.size() && note >= 0 && note <= 255;
}

}  // namespace

void PlayStepCells(const TProject& song, TSeqState& state, int box, int step, TSeqActions& out) {
  // Index into the track's keys, which run through all boxes: box 2, step 3 gives 16 + 2 = 18.
  const int item = (box - 1) * kSteps + (step - 1);
  for (int t = 1; t <= kNoteTracks; ++t) {
    // The voice functions append to the shared list, so the size before the call marks where this
    // track's actions begin.
    const std::size_t from = out.size();
    const TCell& c = song.Grid.at(box, t, step);
    int note = 0;
    if (c.Color == clNote && CellNote(c, note)) {
      TNoteVoice& v = state.Voice(t);
      v.Note = note;
      v.Key = song.Note(t).Keys[item] == 0 ? 0 : 1;
      MixNote(song, state, t, out);
    } else if (c.Color == clStop) {
      StopNoteTrack(state, song, t, out);
    }
    TagTrack(out, from, t);
  }
  for (int t = 1; t <= kNoteTracks; ++t)
    if (song.Note(t).ManualEntry) out.push_back(TSeqAction{SeqOp::EntryCursor, t, box, step});
  for (int t = kNoteTracks + 1; t <= kTracks; ++t) {
    const std::size_t from = out.size();
    const TColor color = song.Grid.at(box, t, step).Color;
    if (color == clBeat)
      MixBeat(song, state, t, out);
    else if (color == clStop)
      StopBeat(song, t, out);
    TagTrack(out, from, t);
  }
  out.push_back(TSeqAction{SeqOp::StepShown, box, step});
}

void TagTrack(TSeqActions& actions, std::size_t from, int track) {
  for (std::size_t i = from; i < actions.size(); ++i) actions[i].Track = track;
}

void AdvanceSlot(const TSeqManager& strip, TSeqState& state) {
  ++state.PlayedBox;
  // The range test comes first, so that slot 66 wraps to 1 without reading past the strip.
  if (state.PlayedBox > kSlots || (state.PlayedBox >= 2 && IsEndMark(strip.Slots[state.PlayedBox - 1])))
    state.PlayedBox = 1;
}

void SetMngr(const TSeqManager& strip, TSeqState& state, TSeqActions& out) {
  if (state.PlayedBox < 1 || state.PlayedBox > kSlots) state.PlayedBox = 1;
  int box = SlotBox(strip.Slots[state.PlayedBox - 1]);
  if (box == 0 && state.PlayedBox != 1) {
    state.PlayedBox = 1;  // the slot in play was cleared while playing
    box = SlotBox(strip.Slots[0]);
  }
  state.Lnr = box;  // 0: a slot 1 without a box plays nothing
  out.push_back(TSeqAction{SeqOp::SlotInPlay, state.PlayedBox});
}

void Progress(const TProject& song, TSeqState& state) {
  // Without a repeat count the song has no end, and TotPlydSBxs keeps its value.
  if (song.RepeatCount == 0) return;
  // StepNr has already moved on here: with one box played and StepNr 3 the total is 19.
  state.TotPlydSBxs = state.PlydSBxs * kSteps + state.StepNr;
  if (state.TotPlydSBxs == TotCells(song.Arrangement, song.RepeatCount)) state.SeqStop = true;
}

void PlayTick(const TProject& song, TSeqState& state, TSeqActions& out) {
  if (!state.SeqStop) {
    if (state.StepNr == kStepStopped) return;
    if (state.Lnr >= 1 && state.Lnr <= kBoxes && state.StepNr >= 1 && state.StepNr <= kSteps)
      PlayStepCells(song, state, state.Lnr, state.StepNr, out);
  }
  // Must precede SetMngr, which reads the new slot's box. After step 16 StepNr becomes 17, then 1
  // with one more box counted; once SeqStop is up the slot stays.
  if (state.StepNr == kSteps && !state.SeqStop) AdvanceSlot(song.Arrangement, state);
  ++state.StepNr;
  SetMngr(song.Arrangement, state, out);
  if (state.StepNr == kSteps + 1) {
    state.StepNr = 1;
    ++state.PlydSBxs;
  }
  Progress(song, state);
  out.push_back(TSeqAction{SeqOp::Counted, state.TotPlydSBxs});
}

void ResetPlayback(TSeqState& state) {
  state.StepNr = 0;
  state.SeqStop = false;
  state.Lnr = 0;
  state.PlydSBxs = 0;
  state.TotPlydSBxs = 0;
  state.PlayedBox = 1;
}

}  // namespace qv
