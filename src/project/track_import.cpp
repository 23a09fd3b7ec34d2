#include "project/track_import.h"

#include "project/line_reader.h"

namespace qv {
namespace {

using namespace projline;

void ImportNoteTrack(TLineReader& in, TProject& song, int t) {
  TChannel& ch = song.Channels[t - 1];
  ch.Instr = in.Int(kChInstr + t - 1, 0, 127);
  ch.Vol = in.Int(kChVol + t - 1, 0, 126);
  ch.Pan = in.Int(kChPan + t - 1, 0, 126);
  ch.Mod = in.Int(kChMod + t - 1, 0, 16256);
  TNoteTrack& n = song.Note(t);
  n.VolumePos = in.Int(kVol0 + t, -126, 0);
  const int s = NoteBlockStart(t);
  ApplySoloLine(song, t, in.Flag(s + kNSolo));
  ApplyMuteLine(song, t, in.Flag(s + kNMute));
  n.ManualEntry = false;
  n.RootIndex = in.Int(s + kNRoot, 0, 96);
  n.KeyIndex = in.Int(s + kNKey, 0, 1);
  n.UpDown = in.Int(s + kNUpDown, 0, 1);
  n.Channel = t;
  n.Chords = in.Flag(s + kNMode);
  n.PickedInterval = in.Int(s + kNInterval, 5, 1000);
  n.Sequence = in.Int(s + kNSequence, 1, 5);
  n.Density = in.Int(s + kNDensity, -20, -1);
  n.ScaleWidth = in.Int(s + kNWidth, 1, 17);
  n.CastNumber = in.Int(s + kNCastNumber, -16, 16);
  n.CastMode = in.Int(s + kNCastMode, 0, 2);
  n.Seven = in.Flag(s + kNSeven);
  for (int box = 1; box <= kBoxes; ++box)
    for (int step = 1; step <= kSteps; ++step) {
      TCell cell = ReadNoteCell(in, NoteCellLine(box, t, step), t);
      if (cell.Color == clNote) n.Keys[(box - 1) * kSteps + step - 1] = n.KeyIndex;
      song.Grid.at(box, t, step) = std::move(cell);
    }
}

void ImportBeatTrack(TLineReader& in, TProject& song, int t) {
  TBeatTrack& k = song.Beat(t);
  k.VolumePos = in.Int(kVol0 + t, -126, 0);
  const std::string& wav = in.Text(kWavFile + t);
  k.WavFile = wav == "0" ? std::string() : wav;
  const int s = BeatBlockStart(t);
  ApplySoloLine(song, t, in.Flag(s + kBSolo));
  ApplyMuteLine(song, t, in.Flag(s + kBMute));
  k.DrumIndex = in.Int(s + kBDrum, 0, 46);
  k.Sequence = in.Int(s + kBSequence, 1, 5);
  k.Density = in.Int(s + kBDensity, -20, -1);
  for (int box = 1; box <= kBoxes; ++box)
    for (int step = 1; step <= kSteps; ++step)
      song.Grid.at(box, t, step).Color = in.Colour(BeatCellLine(box, t, step));
}

}  // namespace

TTrackImportResult ImportTrackLines(const TProjLines& lines, const TProject& current, int track) {
  TTrackImportResult result;
  if (!HasProjShape(lines) || track < 1 || track > kTracks) {
    result.Error = kInvalidProjectMessage;
    return result;
  }
  TLineReader in(lines);
  TProject song = current;
  if (IsNoteTrack(track))
    ImportNoteTrack(in, song, track);
  else
    ImportBeatTrack(in, song, track);
  if (in.Failed()) {
    result.Error = in.Error();
    return result;
  }
  result.Song = std::move(song);
  return result;
}

}  // namespace qv
