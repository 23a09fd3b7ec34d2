#include "project/line_reader.h"

namespace qv {

bool& SoloOf(TProject& song, int track) {
  if (track == 0) return song.Track0.Solo;
  return IsNoteTrack(track) ? song.Note(track).Solo : song.Beat(track).Solo;
}

bool& MuteOf(TProject& song, int track) {
  if (track == 0) return song.Track0.Mute;
  return IsNoteTrack(track) ? song.Note(track).Mute : song.Beat(track).Mute;
}

namespace {
// Writes the flags directly, track 0 included, and leaves the mutes of the other tracks as they
// are.
void ReleaseOtherSolos(TProject& song, int track) {
  for (int t = 0; t <= kTracks; ++t)
    if (t != track) SoloOf(song, t) = false;
}
}  // namespace

// With track 5 soloed, turning on solo for track 3 clears the mute of 3 and the solo of 5.
void ApplySoloLine(TProject& song, int track, bool on) {
  if (SoloOf(song, track) == on) return;
  SoloOf(song, track) = on;
  if (on && track > 0) MuteOf(song, track) = false;
  if (SoloOf(song, track)) ReleaseOtherSolos(song, track);
}

void ApplyMuteLine(TProject& song, int track, bool on) {
  if (MuteOf(song, track) == on) return;
  MuteOf(song, track) = on;
  if (on && track > 0) SoloOf(song, track) = false;
  if (SoloOf(song, track)) ReleaseOtherSolos(song, track);  // track 0 keeps both
}

namespace {
// Every track's block opens with its Solo and its Mute line.
void ReadSoloAndMute(TLineReader& in, TProject& song, int t, int soloLine, int muteLine) {
  // Solo goes first, so when both lines of a track 1-12 are 1, the mute line has the last word and
  // the track ends muted, not soloed.
  ApplySoloLine(song, t, in.Flag(soloLine));
  ApplyMuteLine(song, t, in.Flag(muteLine));
}
}  // namespace

// The caption is parsed outside the reader's error record: a bad note only empties the cell, while
// a malformed colour fails the file.
TCell ReadNoteCell(TLineReader& in, int line, int track) {
  TCell cell{in.Colour(line), in.Text(line + 1), in.Text(line + 2)};
  if (cell.Color == clNote) {
    const auto note = ParseInt(cell.Caption);
    if (!note || *note < 12 || *note > 128) cell = TCell{TrackBackground(track), "", ""};
  }
  return cell;
}

// The block of a note track (tracks 1-4) and of a beat track (5-12), shared by the loader
// and the track import.
void ReadNoteBlock(TLineReader& in, TProject& song, int t) {
  using namespace projline;
  const int s = NoteBlockStart(t);
  ReadSoloAndMute(in, song, t, s + kNSolo, s + kNMute);
  TNoteTrack& n = song.Note(t);
  n.ManualEntry = false;  // manual entry always starts off
  n.RootIndex = in.Int(s + kNRoot, 0, 96);
  n.KeyIndex = in.Int(s + kNKey, 0, 1);
  n.UpDown = in.Int(s + kNUpDown, 0, 1);
  // Not read from the file: the channel is the track's own number.
  n.Channel = t;
  n.Chords = in.Flag(s + kNMode);
  n.PickedInterval = in.Int(s + kNInterval, 5, 1000);
  n.Sequence = in.Int(s + kNSequence, 1, 5);
  n.Density = in.Int(s + kNDensity, -20, -1);
  n.ScaleWidth = in.Int(s + kNWidth, 1, 17);
  n.CastNumber = in.Int(s + kNCastNumber, -16, 16);
  n.CastMode = in.Int(s + kNCastMode, 0, 2);
  n.Seven = in.Flag(s + kNSeven);
}

void ReadBeatBlock(TLineReader& in, TProject& song, int t) {
  using namespace projline;
  const int s = BeatBlockStart(t);
  ReadSoloAndMute(in, song, t, s + kBSolo, s + kBMute);
  TBeatTrack& k = song.Beat(t);
  // Indexes 0..46 match drum notes 35..81.
  k.DrumIndex = in.Int(s + kBDrum, -1, 46);  // -1: a WAV track's drum list shows no item
  k.Sequence = in.Int(s + kBSequence, 1, 5);
  k.Density = in.Int(s + kBDensity, -20, -1);
}

}  // namespace qv
