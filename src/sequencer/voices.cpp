/*
 * Turns sequencer cells into lists of actions: the functions read the song, update the voice state
 * and append to the caller's out. A plain note is emitted whole by MixNote, while a chord is only
 * armed there and then played one note per StrumTick. The Sounding mask ties these together:
 * SendVoiceNote sets a channel's bit and TrackNotesOff clears the mask, so notes are ended even
 * after the track's channel setting has changed. The order within out matters, as the notes off
 * have to come before the new note on.
 */
#include "sequencer/voices.h"

#include <algorithm>

#include "sequencer/solo_mute.h"

namespace qv {
namespace {

// Channels count from 1: channel 1 is bit 0 and channel 16 is bit 15, which just fills the 16-bit
// mask.
std::uint16_t ChannelBit(int channel) { return static_cast<std::uint16_t>(1u << (channel - 1)); }

void Emit(TSeqActions& out, SeqOp op, int a = 0, int b = 0, int c = 0) {
  out.push_back(TSeqAction{op, a, b, c});
}

// All Notes Off on the channel the track plays on now and on every channel it left notes on.
void TrackNotesOff(TNoteVoice& v, int channel, TSeqActions& out) {
  // If notes were left on channel 3 and the track is now set to 5, both channels get All Notes
  // Off.
  const std::uint16_t mask = v.Sounding | ChannelBit(channel);
  for (int c = 1; c <= kChannels; ++c)
    if (mask & ChannelBit(c)) Emit(out, SeqOp::AllNotesOff, c);
  v.Sounding = 0;
}

void SendVoiceNote(TNoteVoice& v, int channel, int velocity, TSeqActions& out) {
  Emit(out, SeqOp::NoteOn, channel, MidiNote(v.Note), velocity);
  v.Sounding |= ChannelBit(channel);
}

}  // namespace

// Steps of twelve keep the pitch class: 130 becomes 118. A negative note is not folded up but
// becomes 0.
int MidiNote(int note) {
  while (note > 127) note -= 12;
  return std::max(note, 0);
}

int TrackChannel(const TProject& song, int track) {
  return std::clamp(song.Note(track).Channel, 1, kChannels);
}

void ChordIntervals(int key, int& add1, int& add2) {
  add1 = key == 0 ? 4 : 3;
  add2 = key == 0 ? 3 : 4;
}

void MixNote(const TProject& song, TSeqState& state, int t, TSeqActions& out) {
  if (state.Stoppa) return;
  TNoteVoice& v = state.Voice(t);
  const int channel = TrackChannel(song, t);
  const bool show = state.ShowTrack == t;
  if (song.Note(t).Chords) {
    ChordIntervals(v.Key, v.Add1, v.Add2);
    // A chord that comes while the last one still strums starts over from its root.
    v.StrumCount = 0;
    // Kept for the whole strum, so a channel changed in the song midway does not split the chord
    // over two channels.
    v.StrumChannel = channel;
    // A strum already running gets no second StrumStart; a changed PickedInterval goes out with
    // the next fresh strum.
    if (!v.Strumming) {
      v.Strumming = true;
      Emit(out, SeqOp::StrumStart, t, std::clamp(song.Note(t).PickedInterval, 5, 1000));
    }
    if (show) Emit(out, SeqOp::ResetKeys);
    return;
  }
  TrackNotesOff(v, channel, out);
  SendVoiceNote(v, channel, TrVol(song, t), out);
  if (show) {
    Emit(out, SeqOp::ResetKeys);
    Emit(out, SeqOp::ShowNote, v.Note);
    Emit(out, SeqOp::NoteCaption, v.Note);
  }
}

// Each tick moves v.Note itself upwards: from note 60 with key 0 the ticks send 60, 64, 67 and,
// with Seven, 70. The voice therefore ends on the chord's last note, and the cell's note must be
// set again before the next chord.
void StrumTick(const TProject& song, TSeqState& state, int t, TSeqActions& out) {
  TNoteVoice& v = state.Voice(t);
  if (!v.Strumming || state.Stoppa) {
    v.Strumming = false;
    v.StrumCount = 0;
    Emit(out, SeqOp::StrumStop, t);
    return;
  }
  const bool seven = song.Note(t).Seven;  // read at this tick
  const int velocity = TrVol(song, t);
  bool send = true;
  switch (v.StrumCount) {
    case 0:
      TrackNotesOff(v, v.StrumChannel, out);
      break;
    case 1:
      v.Note += v.Add1;
      break;
    case 2:
      v.Note += v.Add2;
      break;
    case 3:
      // If Seven is switched off after the third note, this tick sends nothing and the strum ends
      // below.
      if (seven) v.Note += 3;
      send = seven;
      break;
    default:
      send = false;
  }
  if (send) {
    SendVoiceNote(v, v.StrumChannel, velocity, out);
    if (state.ShowTrack == t) Emit(out, SeqOp::ShowNote, v.Note);
  }
  ++v.StrumCount;
  if (v.StrumCount >= (seven ? 4 : 3)) {
    v.Strumming = false;
    v.StrumCount = 0;
    Emit(out, SeqOp::StrumStop, t);
  }
}

void StopNoteTrack(TSeqState& state, const TProject& song, int t, TSeqActions& out) {
  TrackNotesOff(state.Voice(t), TrackChannel(song, t), out);
  Emit(out, SeqOp::ResetKeys);
}

void MixBeat(const TProject& song, const TSeqState& state, int t, TSeqActions& out) {
  const TBeatTrack& beat = song.Beat(t);
  const bool sample = !beat.WavFile.empty();
  if (state.Stoppa) {
    if (sample) Emit(out, SeqOp::SampleStop, t);
    return;
  }
  if (sample) {
    Emit(out, SeqOp::SampleStart, t);
    return;
  }
  // DrumIndex 0 gives note 35; a sum of 128 is folded to 116.
  const int drum = MidiNote((beat.DrumIndex + 35) & 0xFF);
  Emit(out, SeqOp::NoteOff, kDrumChannel, drum, 0);
  Emit(out, SeqOp::NoteOn, kDrumChannel, drum, TrVol(song, t));
}

void StopBeat(const TProject& song, int t, TSeqActions& out) {
  // A drum note is left to ring: only a sample is stopped.
  if (!song.Beat(t).WavFile.empty()) Emit(out, SeqOp::SampleStop, t);
}

void EndStrums(TSeqState& state, TSeqActions& out) {
  for (int t = 1; t <= kNoteTracks; ++t) {
    TNoteVoice& v = state.Voice(t);
    if (v.Strumming) Emit(out, SeqOp::StrumStop, t);
    v.Strumming = false;
    v.StrumCount = 0;
  }
}

void Stp1_4(TSeqState& state, const TProject& song, TSeqActions& out) {
  for (int t = 1; t <= kNoteTracks; ++t) TrackNotesOff(state.Voice(t), TrackChannel(song, t), out);
  Emit(out, SeqOp::ResetKeys);
}

// Strums end first: a tick that still arrives finds Strumming false and adds no note.
void SilenceNotes(TSeqState& state, const TProject& song, TSeqActions& out) {
  EndStrums(state, out);
  Stp1_4(state, song, out);
  // Reaches the channels that no note track is set to or has marked, the drum channel among them.
  for (int c = 1; c <= kChannels; ++c) Emit(out, SeqOp::AllNotesOff, c);
  Emit(out, SeqOp::ResetKeys);
}

void Silence(TSeqState& state, const TProject& song, TSeqActions& out) {
  SilenceNotes(state, song, out);
  // Sent without a look at WavFile, so a sample is stopped even if its name has since been
  // cleared.
  for (int t = kNoteTracks + 1; t <= kTracks; ++t) Emit(out, SeqOp::SampleStop, t);
}

}  // namespace qv
