/*
 * Lays a song out as the fixed list of project lines and saves it with its lyrics beside it. A
 * line carries no label; its number is simply how many lines were put before it, so the order of
 * the Put calls is the file format, and one call too many or too few moves everything behind it.
 * Gaps are filled with "0" up to the next known line number. A save builds and checks the whole
 * image in memory before it writes, first the project and then the lyrics file.
 */
#include "project/project_writer.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace qv {
namespace {

std::string Int(int value) { return std::to_string(value); }
std::string Bool(bool value) { return value ? "1" : "0"; }
// Colours are written as the signed 32-bit value.
std::string Colour(TColor value) { return std::to_string(static_cast<std::int32_t>(value)); }

// Appends to a list it only refers to, so the list must outlive it. The size of the list is the
// number of the next line.
class TLineBuilder {
 public:
  explicit TLineBuilder(TProjLines& lines) : lines_(lines) {}
  void Put(std::string text) { lines_.push_back(std::move(text)); }
  // A count of zero or less adds nothing, so ReservedTo can pad a gap but cannot take back lines
  // when its target is already passed.
  void Reserved(int count) {
    for (int i = 0; i < count; ++i) Put("0");
  }
  // Pads with reserved lines up to the given line number.
  void ReservedTo(int line) { Reserved(line - static_cast<int>(lines_.size())); }
  int Next() const { return static_cast<int>(lines_.size()); }

 private:
  TProjLines& lines_;
};

void PutSettings(TLineBuilder& b, const TProject& song, const TProjDeviceLines& dev) {
  for (const auto& line : dev.MidiIn) b.Put(line);
  for (int v : {dev.MidiOut, dev.Group, dev.Instr, dev.KeyboardChannel, dev.SampleRate, dev.Bits, dev.BufSize,
                dev.PlayDevice, dev.RecDevice})
    b.Put(Int(v));
  b.ReservedTo(projline::kASync);
  b.Put(Int(song.Track0.ASyncPos));
  b.Put(Int(song.BPMWhole));
  b.Put(Int(song.BPMTenths));
  for (const auto& ch : song.Channels) b.Put(Int(ch.Instr));
  b.Put(Bool(song.Keyboard.Velocity));
  b.Put(Bool(song.Keyboard.ChSelect));
  b.ReservedTo(projline::kMVol);
  // Four groups without padding: one keyboard value and 16 channel values take 17 lines, so 58
  // leads to 75, 92 and 109. This holds only while there are exactly 16 channels.
  b.Put(Int(song.Keyboard.MVolPos));
  for (const auto& ch : song.Channels) b.Put(Int(ch.Vol));
  b.Put(Int(song.Keyboard.MPanPos));
  for (const auto& ch : song.Channels) b.Put(Int(ch.Pan));
  b.Put(Int(song.Keyboard.MModPos));
  for (const auto& ch : song.Channels) b.Put(Int(ch.Mod));
  b.Put(Int(song.Keyboard.MPitchPos));
  b.Put(Colour(song.LyricsColor));
  b.Put(Int(song.LyricsFontIndex));
  b.Put(Int(song.Track0.VolumePos));
  for (const auto& t : song.NoteTracks) b.Put(Int(t.VolumePos));
  for (const auto& t : song.BeatTracks) b.Put(Int(t.VolumePos));
  b.ReservedTo(projline::kRecVol);
  b.Put(Int(song.RecVolPos));
  for (int eq : song.EqPos) b.Put(Int(eq));
  b.Put(Int(song.RepeatCount));
  b.Put(Int(song.StopDelay));
  b.ReservedTo(projline::kWavFile + 5);
  // An empty name is written as "0", which the loader turns back into an empty one.
  for (const auto& t : song.BeatTracks) b.Put(t.WavFile.empty() ? "0" : t.WavFile);
  b.Put(Int(song.DrumBalPos));
  b.ReservedTo(projline::kOrigFile);
}

// A track's block: its first line, then its values in the block's order.
void PutBlock(TLineBuilder& b, int start, std::initializer_list<std::string> values) {
  // Pads the rest of the block before. Track 1 fills 175-189, so 190-193 are reserved before track
  // 2 starts at 194. The values must follow the order of NoteOffset or BeatOffset.
  b.ReservedTo(start);
  for (const std::string& v : values) b.Put(v);
}

void PutTrackBlocks(TLineBuilder& b, const TProject& song) {
  for (int t = 1; t <= kNoteTracks; ++t) {
    const TNoteTrack& n = song.Note(t);
    // A note track's channel is its number.
    PutBlock(b, NoteBlockStart(t),
             {Bool(n.Solo), Bool(n.Mute), Bool(n.ManualEntry), Int(n.RootIndex), Int(n.KeyIndex),
              Int(n.UpDown), Int(t), Bool(n.Chords), Int(n.PickedInterval), Int(n.Sequence), Int(n.Density),
              Int(n.ScaleWidth), Int(n.CastNumber), Int(n.CastMode), Bool(n.Seven)});
  }
  for (int t = 5; t <= kTracks; ++t) {
    const TBeatTrack& k = song.Beat(t);
    PutBlock(b, BeatBlockStart(t),
             {Bool(k.Solo), Bool(k.Mute), Int(k.DrumIndex), Int(k.Sequence), Int(k.Density)});
  }
  b.ReservedTo(projline::kFirstCell);
}

void PutCells(TLineBuilder& b, const TProject& song) {
  for (int box = 1; box <= kBoxes; ++box) {
    for (int t = 1; t <= kNoteTracks; ++t)
      for (int s = 1; s <= kSteps; ++s) {
        const TCell& c = song.Grid.at(box, t, s);
        b.Put(Colour(c.Color));
        b.Put(c.Caption);
        b.Put(c.Hint);
      }
    for (int t = 5; t <= kTracks; ++t)
      for (int s = 1; s <= kSteps; ++s) b.Put(Colour(song.Grid.at(box, t, s).Color));
  }
  for (const TSlot& slot : song.Arrangement.Slots) {
    b.Put(Colour(slot.Color));
    b.Put(slot.Caption);
  }
}

}  // namespace

bool IsProjMagic(const std::string& line) {
  // The older first lines are only accepted for reading; BuildProjLines writes kProjMagic, so
  // saving such a project renews its first line.
  return line == "Quintavel2ProjectFile" || line == "Quintavel3ProjectFile" || line == kProjMagic;
}

void CopyMidiInLines(const TLines& propLines, TProjDeviceLines& device) {
  for (int i = 0; i < projline::kMidiInCount; ++i) {
    const std::size_t line = static_cast<std::size_t>(projline::kMidiIn + i);
    // A list that is too short is filled up with "0", so all 20 lines are set.
    device.MidiIn[i] = line < propLines.size() ? propLines[line] : "0";
  }
}

TProjDeviceLines MakeProjDeviceLines(const TPropLines& propLines, const TPropSettings& live) {
  static constexpr int kRates[] = {11025, 44100, 48000, 96000, 192000};
  static constexpr int kBits[] = {8, 16, 24, 32};
  static constexpr int kBuffers[] = {512, 1024, 2048};
  // The live settings hold list positions, while the file holds the values themselves: rate index
  // 1 becomes 44100. An index outside the table takes the nearest end, so -1 gives 11025 and 9
  // gives 192000.
  auto pick = [](const auto& table, int index) {
    const int last = static_cast<int>(std::size(table)) - 1;
    return table[std::clamp(index, 0, last)];
  };
  TProjDeviceLines device;
  CopyMidiInLines(propLines, device);
  device.MidiOut = live.MidiOut;
  device.Group = live.Group;
  device.Instr = live.Instr;
  device.KeyboardChannel = live.KeyboardChannel;
  device.SampleRate = pick(kRates, live.SampleRateIndex);
  device.Bits = pick(kBits, live.BitsIndex);
  device.BufSize = pick(kBuffers, live.BufferIndex);
  device.PlayDevice = live.PlayDevice;
  device.RecDevice = live.RecDevice;
  return device;
}

TProjLines BuildProjLines(const TProject& song, const TProjDeviceLines& device,
                          const std::string& lyricsLine) {
  TProjLines lines;
  lines.reserve(kProjLineCount);
  TLineBuilder b(lines);
  b.Put(kProjMagic);
  PutSettings(b, song, device);
  b.Put(song.Track0.OrigFile);
  b.Put(lyricsLine);
  b.Put(Bool(song.Track0.Solo));
  b.Put(Bool(song.Track0.Mute));
  PutTrackBlocks(b, song);
  PutCells(b, song);
  return lines;
}

std::filesystem::path LyricsPathOf(const std::filesystem::path& project) {
  std::filesystem::path txt = project;
  // "Song.qvy" gives "Song.txt". A project that itself ends in ".txt" gives its own path, which
  // SaveProjectFile has to watch for.
  txt.replace_extension(".txt");
  return txt;
}

TSaveResult SaveProjectFile(const std::filesystem::path& file, const TProject& song,
                            const TProjDeviceLines& device, const TLyricsToSave& lyrics) {
  using E = EProjectError;
  TSaveResult result;
  const std::string name = file.string();
  if (!IsSafePath(name)) {
    result.Error = {E::CreateNameInvalid, name};
    return result;
  }
  // Without lyrics to keep, the lyrics line stays empty and a text file of that name beside the
  // project is removed below.
  const bool keepLyrics = !lyrics.PlayAKar && !lyrics.MemoLines.empty();
  const std::filesystem::path txt = LyricsPathOf(file);
  if (keepLyrics && txt == file) {
    // The lyrics would overwrite the project itself.
    result.Error = {E::LyricsAreProject, txt.string()};
    return result;
  }
  const TProjLines lines = BuildProjLines(song, device, keepLyrics ? txt.string() : std::string());
  const auto broken = [](const TLines& text) {
    return std::any_of(text.begin(), text.end(),
                       [](const std::string& l) { return l.find_first_of("\r\n") != std::string::npos; });
  };
  // A break inside a text would become an extra line on disk and shift all the lines after it.
  // Testing before the first write leaves the existing files as they were.
  if (broken(lines) || (keepLyrics && broken(lyrics.MemoLines))) {
    result.Error = {E::LineBreakInText, name};
    return result;
  }
  std::string reason;
  // The project goes first. If the lyrics fail after it, the error is returned with the new
  // project file already in place.
  if (!WriteLinesAtomic(file, lines, &reason)) {
    result.Error = {E::CannotCreate, name, reason};
    return result;
  }
  std::error_code ec;
  if (keepLyrics) {
    if (!WriteLinesAtomic(txt, lyrics.MemoLines, &reason)) {
      result.Error = {E::CannotCreate, txt.string(), reason};
      return result;
    }
    result.TxtFileName = txt.string();
  } else if (txt != file) {
    // The test above keeps a project named ".txt" from deleting itself right after it was written.
    // The result in ec is ignored, because having no old lyrics file is the normal case.
    std::filesystem::remove(txt, ec);
  }
  result.Ok = true;
  return result;
}

}  // namespace qv
