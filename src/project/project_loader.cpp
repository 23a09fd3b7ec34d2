/*
 * Turns the numbered lines of a project file into a song. The lines are read from disk under a
 * size limit, checked for their shape, and then taken field by field through one TLineReader into
 * a copy of the caller's song. A bad line does not stop the reading: the reader remembers the
 * failure, which is tested once after the last cell, and the half-filled copy is then dropped. A
 * beat preset skips whole groups of lines, so the copy keeps what it held there. Looking for the
 * files a song names is a separate, later step that edits the loaded song.
 */
#include "project/project_loader.h"

#include <algorithm>
#include <cctype>

#include "project/line_reader.h"
#include "song/regular_file.h"

namespace qv {
namespace {

using namespace projline;

void ReadDevice(TLineReader& in, ELoadMode mode, TProjDeviceLines& dev) {
  for (int i = 0; i < kMidiInCount; ++i) dev.MidiIn[i] = in.Text(kMidiIn + i);
  dev.MidiOut = in.Lenient(kMidiOut, 0);
  if (mode == ELoadMode::BeatPreset) {
    dev.Group = in.Lenient(kGroup, 0);
    dev.Instr = in.Lenient(kInstr, 0);
    dev.KeyboardChannel = std::clamp(in.Lenient(kKeyboardChannel, 1), 1, kChannels);
  } else {
    dev.Group = in.Int(kGroup, -1, 15);
    dev.Instr = in.Int(kInstr, -1, 127);
    dev.KeyboardChannel = in.Int(kKeyboardChannel, 1, kChannels);
  }
  dev.SampleRate = in.Lenient(kSampleRate, 44100);
  dev.Bits = in.Lenient(kBits, 16);
  dev.BufSize = in.Lenient(kBufSize, 1024);
  dev.PlayDevice = in.Lenient(kPlayDevice, 0);
  dev.RecDevice = in.Lenient(kRecDevice, 0);
}

// Lines 35-116, in file order.
void ReadSongSettings(TLineReader& in, TProject& song) {
  for (int c = 0; c < kChannels; ++c) song.Channels[c].Instr = in.Int(kChInstr + c, 0, 127);
  song.Keyboard.Velocity = in.Flag(kVelocity);
  song.Keyboard.ChSelect = in.Flag(kChSelect);
  for (int c = 0; c < kChannels; ++c) song.Channels[c].Vol = in.Int(kChVol + c, 0, 126);
  for (int c = 0; c < kChannels; ++c) song.Channels[c].Pan = in.Int(kChPan + c, 0, 126);
  for (int c = 0; c < kChannels; ++c) song.Channels[c].Mod = in.Int(kChMod + c, 0, 16256);
  song.LyricsColor = in.Colour(kLyricsColor);
  song.LyricsFontIndex = in.Int(kLyricsFont, 0, 9);
  song.Track0.VolumePos = in.Int(kVol0, 0, 10000);
  for (int t = 1; t <= kNoteTracks; ++t) song.Note(t).VolumePos = in.Int(kVol0 + t, -126, 0);
}

void ReadLaterSettings(TLineReader& in, TProject& song) {
  song.RecVolPos = in.Int(kRecVol, 0, 10000);
  for (int b = 0; b < 10; ++b) song.EqPos[b] = in.Int(kEq + b, 0, 40);
  song.RepeatCount = in.Int(kRepeatCount, 0, 9999);
  song.StopDelay = in.Int(kStopDelay, 0, 3600);
}

// With noteCells false the note cells and per-step keys of the copied song stay, while beat cells
// and arrangement are still replaced.
void ReadCells(TLineReader& in, TProject& song, bool noteCells) {
  for (int box = 1; box <= kBoxes; ++box) {
    if (noteCells)
      for (int t = 1; t <= kNoteTracks; ++t)
        for (int s = 1; s <= kSteps; ++s) {
          // Each note cell takes three lines: step 5 of track 3 in box 2 starts at 342 + 320 + 3 *
          // (2 * 16 + 4) = 770.
          TCell cell = ReadNoteCell(in, NoteCellLine(box, t, s), t);
          // Keys runs through all boxes in one row: box 2, step 3 is index 16 + 2 = 18. KeyIndex
          // must already come from the track's block, so the blocks are read before the cells.
          if (cell.Color == clNote) song.Note(t).Keys[(box - 1) * kSteps + s - 1] = song.Note(t).KeyIndex;
          song.Grid.at(box, t, s) = std::move(cell);
        }
    for (int t = 5; t <= kTracks; ++t)
      for (int s = 1; s <= kSteps; ++s) song.Grid.at(box, t, s).Color = in.Colour(BeatCellLine(box, t, s));
  }
  for (int k = 1; k <= kSlots; ++k) {
    TSlot& slot = song.Arrangement.Slots[k - 1];
    in.Colour(SlotLine(k));  // checked, but the stopped strip recolours every slot
    slot.Caption = in.Text(SlotLine(k) + 1);
    // Slot 1 is tested first, so it gets the current colour even when its caption is "<".
    slot.Color = k == 1 ? clSlotCurrent : (slot.Caption == "<" ? clSlotFree : clSlotBox);
  }
}

}  // namespace

TProjLoadResult LoadProjLines(const TProjLines& lines, const TProject& current, ELoadMode mode) {
  TProjLoadResult result;
  // This must come before any read, since everything below fetches lines by fixed number.
  if (!HasProjShape(lines)) {
    result.Error = {EProjectError::InvalidFile};
    return result;
  }
  const bool beat = mode == ELoadMode::BeatPreset;
  TLineReader in(lines);
  // Starting from a copy of current is what lets each skipped line keep its old value, and current
  // itself is never written.
  TLoadedProject loaded{current, TProjDeviceLines(), lines};
  TProject& song = loaded.Song;
  ReadDevice(in, mode, loaded.Device);
  if (!beat) song.Track0.ASyncPos = in.Int(kASync, -50000, 50000);
  song.BPMWhole = in.Int(kBPMWhole, 15, 240);
  song.BPMTenths = in.Int(kBPMTenths, 0, 9);
  if (!beat) ReadSongSettings(in, song);
  for (int t = 5; t <= kTracks; ++t) song.Beat(t).VolumePos = in.Int(kVol0 + t, -126, 0);
  if (!beat) ReadLaterSettings(in, song);
  for (int t = 5; t <= kTracks; ++t) {
    const std::string& wav = in.Text(kWavFile + t);
    // The writer puts "0" for a track without a wave file; here it becomes an empty name again.
    song.Beat(t).WavFile = wav == "0" ? std::string() : wav;
  }
  song.DrumBalPos = in.Int(kDrumBal, 0, 126);
  if (!beat) {
    song.Track0.OrigFile = in.Text(kOrigFile);
    song.TxtFileName = in.Text(kTxtFile);
    ApplySoloLine(song, 0, in.Flag(kSolo0));
    ApplyMuteLine(song, 0, in.Flag(kMute0));
    for (int t = 1; t <= kNoteTracks; ++t) ReadNoteBlock(in, song, t);
  }
  for (int t = 5; t <= kTracks; ++t) ReadBeatBlock(in, song, t);
  ReadCells(in, song, !beat);
  // The one test for all the reads above. Nothing has reached result.Project yet, so a failure
  // returns the error alone.
  if (in.Failed()) {
    result.Error = in.Error();
    return result;
  }
  if (!beat) {
    // The channel resend leaves the keyboard panel showing the keyboard channel.
    const TChannel& ch = song.Channels[loaded.Device.KeyboardChannel - 1];
    // Volume and modulation sliders run negative: a channel volume of 100 shows as -100. Pan keeps
    // its sign. KeyboardChannel counts from 1, hence the - 1 in the index.
    song.Keyboard.MVolPos = -ch.Vol;
    song.Keyboard.MPanPos = ch.Pan;
    song.Keyboard.MModPos = -ch.Mod;
  }
  result.Project = std::move(loaded);
  return result;
}

std::optional<TProjLines> ReadProjectLines(const std::filesystem::path& file, TProjectError& error) {
  const std::string name = file.string();
  // Tested before the file is touched; error is written only on the paths that return no lines.
  if (!IsSafePath(name)) {
    error = {EProjectError::OpenNameInvalid, name};
    return std::nullopt;
  }
  TReadFailure failure;
  auto lines = ReadLines(file, &failure, kMaxProjectFileBytes);
  // Far too large to be a project: refused like any other file that is not one.
  if (!lines)
    error = failure.Kind == EReadFailure::TooLarge ? TProjectError(EProjectError::InvalidFile)
                                                   : TProjectError(EProjectError::CannotOpen, name, failure.Reason);
  return lines;
}

TProjLoadResult ReadProjectFile(const std::filesystem::path& file, const TProject& current, ELoadMode mode) {
  TProjLoadResult result;
  const auto lines = ReadProjectLines(file, result.Error);
  if (!lines) return result;
  return LoadProjLines(*lines, current, mode);
}

bool IsAudioFileExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav" || ext == ".wave" || ext == ".wma" || ext == ".mp3" || ext == ".ogg";
}

std::optional<TProjectError> DropMissingWave(TProject& song, int track,
                                             const std::function<bool(const std::string&)>& exists) {
  TBeatTrack& beat = song.Beat(track);
  if (beat.WavFile.empty() || exists(beat.WavFile)) return std::nullopt;
  // Takes its own copy of the name before the next line clears it, so the message can still show
  // it.
  TProjectError missing(EProjectError::WaveNotFound, beat.WavFile);
  beat.WavFile.clear();
  // A WAV track keeps no drum; without its file it plays the drum that closing the file gives.
  if (beat.DrumIndex < 0) beat.DrumIndex = DefaultDrumIndex(track);
  return missing;
}

std::vector<TProjectError> CheckNamedFiles(TProject& song, ELoadMode mode,
                                           const std::function<bool(const std::string&)>& exists) {
  using E = EProjectError;
  std::vector<TProjectError> errors;
  for (int t = 5; t <= kTracks; ++t)
    if (auto missing = DropMissingWave(song, t, exists)) errors.push_back(std::move(*missing));
  // In a beat preset the audio and lyrics names belong to the song it goes into, not to the file
  // just read, so they are left alone.
  if (mode == ELoadMode::BeatPreset) return errors;
  std::string& audio = song.Track0.OrigFile;
  if (!audio.empty()) {
    // The kind is judged only for a file that exists: a missing "take.txt" gives AudioNotFound,
    // not AudioFormatInvalid. Either way the name is copied into the error before it is cleared.
    if (!exists(audio)) {
      errors.push_back({E::AudioNotFound, audio});
      audio.clear();
    } else if (!IsAudioFileExtension(audio)) {
      errors.push_back({E::AudioFormatInvalid, audio});
      audio.clear();
    }
  }
  if (!song.TxtFileName.empty() && !exists(song.TxtFileName)) errors.push_back({E::LyricsNotFound, song.TxtFileName});
  return errors;
}

}  // namespace qv
