/*
 * Compiles text files of note and beat patterns into project files. Each line loses its comment,
 * is split into words and goes to TSourceParser, which fills the song begun by the latest [Name]
 * line. The parser's methods return an empty string for success and a message otherwise, and the
 * first message ends the parse with its line number. MakeProjectsFromSources does this for each
 * .txt file of a folder and stops at the first failure, leaving the projects already written in
 * place.
 */
#include "project/pattern_source.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "project/project_writer.h"
#include "song/note_names.h"
#include "song/text_lines.h"

namespace qv {

// Takes a plain number or a letter, an optional # or b, and an octave. Both forms must land in
// 12..128, which is C0 to G#9.
std::optional<int> ParseNoteToken(const std::string& token) {
  if (auto n = ParseInt(token)) return *n >= 12 && *n <= 128 ? n : std::nullopt;
  static const std::string kLetters = "CDEFGAB";
  static const int kPitch[] = {0, 2, 4, 5, 7, 9, 11};
  if (token.size() < 2) return std::nullopt;
  const auto letter = kLetters.find(token[0]);
  if (letter == std::string::npos) return std::nullopt;
  int pitch = kPitch[letter];
  std::size_t i = 1;
  if (token[i] == '#')
    ++pitch, ++i;
  else if (token[i] == 'b')
    --pitch, ++i;
  const auto octave = ParseInt(token.substr(i));
  if (!octave) return std::nullopt;
  // C4 is 12 * 5 + 0 = 60 and Bb3 is 12 * 4 + 10 = 58. Cb4 crosses the octave correctly, as its
  // pitch is -1 and the result 59.
  const int note = 12 * (*octave + 1) + pitch;
  if (note < 12 || note > 128) return std::nullopt;
  return note;
}

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Song() is the last entry of songs and needs one to exist; Line refuses everything before the
// first [Name], so the methods behind it can rely on that. The private fields describe the current
// song and start afresh with each new one.
class TSourceParser {
 public:
  std::string Line(const std::vector<std::string>& w);
  void Finish();
  std::vector<TPatternSong> songs;

 private:
  std::string Setting(const std::vector<std::string>& w);
  std::string TrackSettings(const std::vector<std::string>& w);
  std::string NoteLine(int track, const std::vector<std::string>& w);
  std::string BeatLine(int drum, const std::vector<std::string>& w);
  TProject& Song() { return songs.back().Song; }
  int box_ = 0;  // 0: patterns cycle over the boxes
  // Set by an arrangement line; without one, Finish supplies the default slots.
  bool arranged_ = false;
  // Drum note to beat track, in order of first appearance.
  std::map<int, int> beatTrackOfDrum_;
};

// Writes all the slots, clearing those past the end of boxes, so a second arrangement line
// replaces the first completely.
void SetSlots(TProject& song, const std::vector<int>& boxes) {
  for (int k = 0; k < kSlots; ++k) {
    const bool used = k < static_cast<int>(boxes.size());
    song.Arrangement.Slots[k] = used ? TSlot{clSlotBox, std::to_string(boxes[k])} : TSlot{};
  }
}

// Closes the current song. It runs when the next [Name] begins and once more after the last line,
// so it must accept that no song exists yet.
void TSourceParser::Finish() {
  if (songs.empty() || arranged_) return;
  SetSlots(Song(), {1, 2, 3, 4, 5, 6, 7, 8});
}

// Expects at least one word. A first word that is a number marks a step line; anything else that
// is not a song name is a setting.
std::string TSourceParser::Line(const std::vector<std::string>& w) {
  if (w[0].front() == '[') {
    // Names may hold blanks ("Hip Hop_1"): rejoin the words.
    std::string name;
    for (const auto& word : w) name += (name.empty() ? "" : " ") + word;
    // The length test refuses the empty name [].
    if (name.back() != ']' || name.size() < 3) return "a song name is written [Name]";
    Finish();
    songs.push_back({name.substr(1, name.size() - 2), TProject()});
    box_ = 0;
    arranged_ = false;
    beatTrackOfDrum_.clear();
    return {};
  }
  if (songs.empty()) return "a song begins with [Name]";
  if (const auto number = ParseInt(w[0])) {
    if (IsNoteTrack(*number)) return NoteLine(*number, w);
    if (*number >= 35 && *number <= 81) return BeatLine(*number, w);
    return "a step line begins with a note track 1..4 or a drum note 35..81";
  }
  return Setting(w);
}

std::string TSourceParser::Setting(const std::vector<std::string>& w) {
  TProject& song = Song();
  const std::string& key = w[0];
  if (key == "track") return TrackSettings(w);
  if (key == "arrangement") {
    std::vector<int> boxes;
    for (std::size_t i = 1; i < w.size(); ++i) {
      const auto b = ParseInt(w[i]);
      if (!b || *b < 1 || *b > kBoxes) return "arrangement slots hold boxes 1..8";
      boxes.push_back(*b);
    }
    if (boxes.empty() || boxes.size() > kSlots) return "an arrangement has 1..65 slots";
    SetSlots(song, boxes);
    arranged_ = true;
    return {};
  }
  if (w.size() != 2) return "'" + key + "' takes one value";
  if (key == "tempo") {
    const std::string& v = w[1];
    const auto dot = v.find('.');
    // Without a dot, find gives npos and substr takes the whole word. 120.5 becomes 120 and 5,
    // while 120.10 is refused because its tenths are 10.
    const auto whole = ParseInt(v.substr(0, dot));
    const auto tenths = dot == std::string::npos ? std::optional<int>(0) : ParseInt(v.substr(dot + 1));
    if (!whole || !tenths || *whole < 15 || *whole > 240 || *tenths < 0 || *tenths > 9)
      return "tempo is 15.0..240.9";
    song.BPMWhole = *whole;
    song.BPMTenths = *tenths;
    return {};
  }
  const auto value = ParseInt(w[1]);
  if (!value) return "'" + key + "' takes a number";
  if (key == "box") {
    if (*value < 1 || *value > kBoxes) return "boxes are 1..8";
    // Holds for the following step lines until another box line or the next song. Since 0 is
    // refused, a song cannot go back to cycling its patterns.
    box_ = *value;
  } else if (key == "repeat") {
    song.RepeatCount = std::max(0, *value);
  } else if (key == "stopdelay") {
    song.StopDelay = std::max(0, *value);
  } else {
    return "unknown setting '" + key + "'";
  }
  return {};
}

std::string TSourceParser::TrackSettings(const std::vector<std::string>& w) {
  const auto track = w.size() > 1 ? ParseInt(w[1]) : std::nullopt;
  if (!track || !IsNoteTrack(*track)) return "track settings are for note tracks 1..4";
  TNoteTrack& n = Song().Note(*track);
  for (std::size_t i = 2; i < w.size(); ++i) {
    const auto eq = w[i].find('=');
    if (eq == std::string::npos) return "track settings are written name=value";
    const std::string name = w[i].substr(0, eq), text = w[i].substr(eq + 1);
    // Handled before the number check, as a root may be a note name such as C4.
    if (name == "root") {
      const auto note = ParseNoteToken(text);
      if (!note || *note > 108) return "root is a note C0..C8";
      // The index counts semitones from C0 (note 12): C4 gives 60 - 12 = 48, and the highest root,
      // 108, gives 96, the limit the project reader also uses.
      n.RootIndex = *note - 12;
      continue;
    }
    const auto v = ParseInt(text);
    if (!v) return "'" + name + "' takes a number";
    if (name == "key")
      n.KeyIndex = std::clamp(*v, 0, 1);
    else if (name == "chords")
      n.Chords = *v != 0;
    else if (name == "seven")
      n.Seven = *v != 0;
    else if (name == "updown")
      n.UpDown = std::clamp(*v, 0, 1);
    else if (name == "program")
      Song().Channels[*track - 1].Instr = std::clamp(*v, 0, 127);
    else if (name == "volume")
      n.VolumePos = std::clamp(*v, -126, 0);
    else if (name == "interval")
      n.PickedInterval = std::clamp(*v, 5, 1000);
    else
      return "unknown track setting '" + name + "'";
  }
  return {};
}

// Rests are written too, so a later line for the same track and box replaces the earlier one step
// by step.
std::string TSourceParser::NoteLine(int track, const std::vector<std::string>& w) {
  if (box_ == 0) return "note lines belong in a box";
  if (w.size() != 1 + kSteps) return "a note line has 16 steps";
  TNoteTrack& n = Song().Note(track);
  for (int s = 1; s <= kSteps; ++s) {
    const std::string& token = w[static_cast<std::size_t>(s)];
    TCell& cell = Song().Grid.at(box_, track, s);
    if (token == "." || token == "-") {
      cell = TCell{TrackBackground(track), "", ""};
      continue;
    }
    const auto note = ParseNoteToken(token);
    if (!note) return "'" + token + "' is no note";
    cell = TCell{clNote, std::to_string(*note), NoteName(*note)};
    // Keys runs through the steps of all boxes from 0: box 2, step 3 is 16 + 3 - 1 = 18. Each note
    // takes the key in force now, so a later key setting does not change the notes already read.
    n.Keys[(box_ - 1) * kSteps + s - 1] = n.KeyIndex;
  }
  return {};
}

std::string TSourceParser::BeatLine(int drum, const std::vector<std::string>& w) {
  auto found = beatTrackOfDrum_.find(drum);
  if (found == beatTrackOfDrum_.end()) {
    // The first drum gets track 5 and the eighth track 12; a ninth is refused. Later lines for a
    // known drum reuse its track.
    const int track = 5 + static_cast<int>(beatTrackOfDrum_.size());
    if (track > kTracks) return "a song has eight beat tracks";
    found = beatTrackOfDrum_.emplace(drum, track).first;
    Song().Beat(track).DrumIndex = drum - 35;
  }
  const int track = found->second;
  const std::size_t patterns = w.size() - 1;
  if (patterns == 0 || (box_ != 0 && patterns != 1)) return "a beat line in a box has one pattern";
  // All patterns are checked before the first cell is written.
  for (std::size_t p = 0; p < patterns; ++p)
    if (w[p + 1].size() != kSteps || w[p + 1].find_first_not_of("xX.-") != std::string::npos)
      return "a pattern has 16 steps of 'x' and '.'";
  for (int box = 1; box <= kBoxes; ++box) {
    if (box_ != 0 && box != box_) continue;
    // In a box the only pattern is used. Otherwise the patterns repeat over the boxes: three of
    // them fill boxes 1..8 as 1, 2, 3, 1, 2, 3, 1, 2.
    const std::string& pattern = w[box_ != 0 ? 1 : 1 + static_cast<std::size_t>(box - 1) % patterns];
    for (int s = 1; s <= kSteps; ++s) {
      const char c = pattern[static_cast<std::size_t>(s - 1)];
      Song().Grid.at(box, track, s).Color = (c == 'x' || c == 'X') ? clBeat : TrackBackground(track);
    }
  }
  return {};
}

}  // namespace

// Songs are handed over only when the whole text parses; after an error the result carries the
// message and no songs.
TPatternParse ParsePatternSource(const std::string& text) {
  TPatternParse result;
  TSourceParser parser;
  const TLines lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A comment is a word that begins with '#' and the rest of its line ("C#4" is a note).
    auto words = Words(lines[i]);
    const auto comment =
        std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == '#'; });
    // With no comment this erases an empty range. A line that was only a comment is left without
    // words and skipped, which keeps Line's need for a first word.
    words.erase(comment, words.end());
    if (words.empty()) continue;
    const std::string error = parser.Line(words);
    if (!error.empty()) {
      result.Error = "line " + std::to_string(i + 1) + ": " + error;
      return result;
    }
  }
  parser.Finish();
  result.Songs = std::move(parser.songs);
  return result;
}

// Returns an empty string on success, otherwise the path concerned and what went wrong.
std::string MakeProjectsFromSources(const std::filesystem::path& sourceDir,
                                    const std::filesystem::path& outDir) {
  std::error_code ec;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir, ec))
    if (entry.path().extension() == ".txt") sources.push_back(entry.path());
  if (ec) return sourceDir.string() + ": " + ec.message();
  // A directory is listed in no particular order; sorting makes the order of writing, and the
  // first error reported, repeatable.
  std::sort(sources.begin(), sources.end());
  for (const auto& source : sources) {
    const auto lines = ReadLines(source);
    if (!lines) return source.string() + ": cannot be read";
    const TPatternParse parsed = ParsePatternSource(JoinLines(*lines));
    if (!parsed.Error.empty()) return source.string() + ", " + parsed.Error;
    // Each source gets a folder of its own: song Intro of beats.txt becomes beats/Intro.qvy under
    // outDir.
    const std::filesystem::path folder = outDir / source.stem();
    std::filesystem::create_directories(folder, ec);
    for (const auto& song : parsed.Songs) {
      const auto file = folder / (song.Name + ".qvy");
      if (!WriteLinesAtomic(file, BuildProjLines(song.Song, TProjDeviceLines(), "")))
        return file.string() + ": cannot be written";
    }
  }
  return {};
}

}  // namespace qv
