/*
 * Overwrites one track in a copy of the current song and returns the copy only if no read failed.
 * The image's shape and the track number are checked first, then the note or beat reader runs,
 * both drawing on one TLineReader that holds any failure until the end.
 */
#include "project/track_import.h"

#include "project/line_reader.h"

namespace qv {
namespace {

using namespace projline;

void ImportNoteTrack(TLineReader& in, TProject& song, int t) {
  // Channels count from 0, slider lines from the track number: track 3 reads kChInstr + 2 but
  // kVol0 + 3.
  TChannel& ch = song.Channels[t - 1];
  ch.Instr = in.Int(kChInstr + t - 1, 0, 127);
  ch.Vol = in.Int(kChVol + t - 1, 0, 126);
  ch.Pan = in.Int(kChPan + t - 1, 0, 126);
  ch.Mod = in.Int(kChMod + t - 1, 0, 16256);
  TNoteTrack& n = song.Note(t);
  n.VolumePos = in.Int(kVol0 + t, -126, 0);
  ReadNoteBlock(in, song, t);
  for (int box = 1; box <= kBoxes; ++box)
    for (int step = 1; step <= kSteps; ++step) {
      TCell cell = ReadNoteCell(in, NoteCellLine(box, t, step), t);
      // Keys is flat, box after box: box 2, step 1 lands at index kSteps.
      if (cell.Color == clNote) n.Keys[(box - 1) * kSteps + step - 1] = n.KeyIndex;
      song.Grid.at(box, t, step) = std::move(cell);
    }
}

void ImportBeatTrack(TLineReader& in, TProject& song, int t) {
  TBeatTrack& k = song.Beat(t);
  k.VolumePos = in.Int(kVol0 + t, -126, 0);
  const std::string& wav = in.Text(kWavFile + t);
  k.WavFile = wav == "0" ? std::string() : wav;
  ReadBeatBlock(in, song, t);
  for (int box = 1; box <= kBoxes; ++box)
    for (int step = 1; step <= kSteps; ++step)
      song.Grid.at(box, t, step).Color = in.Colour(BeatCellLine(box, t, step));
}

}  // namespace

TTrackImportResult ImportTrackLines(const TProjLines& lines, const TProject& current, int track) {
  TTrackImportResult result;
  if (!HasProjShape(lines) || track < 1 || track > kTracks) {
    result.Error = {EProjectError::InvalidFile};
    return result;
  }
  TLineReader in(lines);
  TProject song = current;
  if (IsNoteTrack(track))
    ImportNoteTrack(in, song, track);
  else
    ImportBeatTrack(in, song, track);
  // Checked once after all reads; a half-filled copy is simply dropped.
  if (in.Failed()) {
    result.Error = in.Error();
    return result;
  }
  result.Song = std::move(song);
  return result;
}

}  // namespace qv
