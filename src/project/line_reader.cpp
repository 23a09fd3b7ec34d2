#include "project/line_reader.h"

namespace qv {

std::string NotAnIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

bool& SoloOf(TProject& song, int track) {
  if (track == 0) return song.Track0.Solo;
  return IsNoteTrack(track) ? song.Note(track).Solo : song.Beat(track).Solo;
}

bool& MuteOf(TProject& song, int track) {
  if (track == 0) return song.Track0.Mute;
  return IsNoteTrack(track) ? song.Note(track).Mute : song.Beat(track).Mute;
}

namespace {
void ReleaseOtherSolos(TProject& song, int track) {
  for (int t = 0; t <= kTracks; ++t)
    if (t != track) SoloOf(song, t) = false;
}
}  // namespace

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

TCell ReadNoteCell(TLineReader& in, int line, int track) {
  TCell cell{in.Colour(line), in.Text(line + 1), in.Text(line + 2)};
  if (cell.Color == clNote) {
    const auto note = ParseInt(cell.Caption);
    if (!note || *note < 12 || *note > 128) cell = TCell{TrackBackground(track), "", ""};
  }
  return cell;
}

}  // namespace qv
