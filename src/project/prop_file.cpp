#include "project/prop_file.h"

#include <algorithm>
#include <limits>

#include "audio/output_latency.h"
#include "soundserver/device_choice.h"
#include "song/regular_file.h"
#include "sync/sync_lines.h"

namespace qv {
namespace {

// Lines that hold text rather than numbers: the MIDI input ticks and reserved lines
// the program never reads.
bool IsNumericLine(int line) { return line >= 21 && line <= 150 && !(line >= 53 && line <= 57) &&
                                      line != 109 && !(line >= 125 && line <= 137); }

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// The numbers the file keeps as the controls hold them: written as they are, read back within
// their controls' ranges.
struct TIntLine {
  int line;
  int TPropSettings::*field;
  int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
};
constexpr TIntLine kIntLines[] = {
    {21, &TPropSettings::MidiOut},
    {22, &TPropSettings::Group},
    {23, &TPropSettings::Instr},
    {24, &TPropSettings::KeyboardChannel, 1, 16},
    {25, &TPropSettings::SampleRateIndex, 0, 4},
    {26, &TPropSettings::BitsIndex, 0, 3},
    {27, &TPropSettings::BufferIndex, 0, 2},
    {28, &TPropSettings::PlayDevice},
    {29, &TPropSettings::RecDevice},
    {30, &TPropSettings::RecFileType, 1, 2},
    {32, &TPropSettings::ASyncPos, -50000, 50000},
    {58, &TPropSettings::MVolPos, -126, 0},
    {75, &TPropSettings::MPanPos, 0, 126},
    {92, &TPropSettings::MModPos, -16256, 0},
    {111, &TPropSettings::LyricsFontIndex, 0, 9},
    {112, &TPropSettings::Vol0Pos, 0, 10000},
    {138, &TPropSettings::RecVolPos, 0, 10000},
};

// A channel's four numbers: line first + channel index.
struct TChannelLine {
  int first;
  int TChannel::*field;
  int lo, hi;
};
constexpr TChannelLine kChannelLines[] = {
    {35, &TChannel::Instr, 0, 127},
    {59, &TChannel::Vol, 0, 126},
    {76, &TChannel::Pan, 0, 126},
    {93, &TChannel::Mod, 0, 16256},
};

}  // namespace

TPropLines DefaultPropLines() {
  TPropSettings defaults;
  return BuildPropLines(defaults);
}

bool IsValidPropLines(const TPropLines& lines) {
  if (static_cast<int>(lines.size()) < kPropLineCount || lines[0] != kPropMagic) return false;
  for (int i = 1; i < kPropLineCount; ++i)
    if (IsNumericLine(i) && !ParseInt(lines[i])) return false;
  return true;
}

TPropLoad LoadPropFile(const std::filesystem::path& file, const TPropReader& read) {
  TPropLoad result;
  std::error_code ec;
  [[maybe_unused]] const auto kind = std::filesystem::status(file, ec);
  const bool missing = ec == std::errc::no_such_file_or_directory;
  if (ec && !missing) {
    // Not even its kind can be seen (a symlink loop, a folder without access): keep it.
    result.Kept = true;
    result.ReadError = ec.message();
  } else if (!missing) {
    TReadFailure failure;
    auto lines = read ? read(file, &failure) : ReadLines(file, &failure, kMaxPropFileBytes);
    if (!lines && failure.Kind == EReadFailure::TooLarge && std::filesystem::is_regular_file(file, ec)) {
      // Far larger than the format can be: no properties file, so an invalid one. It is moved
      // aside rather than deleted, and the defaults take its place.
      std::filesystem::path aside = file;
      aside += ".bad";
      std::filesystem::rename(file, aside, ec);
      if (ec) {
        result.Kept = true;
        result.ReadError = failure.Reason;
      } else {
        result.MovedTo = aside.string();
      }
    } else if (!lines) {
      result.Kept = true;
      result.ReadError = failure.Reason.empty() ? "unknown error" : failure.Reason;
    } else if (IsValidPropLines(*lines)) {
      result.Lines = std::move(*lines);
      return result;
    } else {
      std::filesystem::remove(file, ec);
    }
  }
  result.Lines = DefaultPropLines();
  result.ChooseProp = !result.Kept;
  result.LoadDemo = !result.Kept;
  return result;
}

std::string PropReadFailedMessage(const std::string& reason) {
  return "The properties file could not be read " + InParentheses(reason) +
         ". Default settings are used; the file is left as it is.";
}

std::string PropMovedAsideMessage(const std::filesystem::path& movedTo) {
  return "The properties file could not be read " + InParentheses(kFileTooLargeReason) +
         ". It was moved to \"" + movedTo.string() + "\"; default settings are used.";
}

TPropLines BuildPropLines(const TPropSettings& s) {
  static_assert(kPropLatencyLine == kSyncJackMasterLine + 1);
  TPropLines lines(kPropFileLines, "0");
  lines[0] = kPropMagic;
  for (int i = 0; i < 20 && i < static_cast<int>(s.MidiInTicked.size()); ++i)
    lines[1 + i] = s.MidiInTicked[i] ? "Checked" : "0";
  auto put = [&lines](int line, int value) { lines[line] = std::to_string(value); };
  for (const TIntLine& f : kIntLines) put(f.line, s.*f.field);
  put(31, s.Maximized ? 1 : 0);
  // Tempo, key velocity, channel select, repeat and stop delay travel with the song:
  // the properties file keeps constants for them.
  put(33, 90);
  put(34, 0);
  for (const TChannelLine& f : kChannelLines)
    for (int c = 0; c < kChannels; ++c) put(f.first + c, s.Channels[c].*f.field);
  put(51, 0);
  put(52, 0);
  // Beside the indexes of lines 28 and 29, on lines that older files hold "0" and never read: the
  // names shown, then the server's names.
  const auto name = [&lines](int line, const std::string& device) {
    const std::string kept = StorableDeviceName(device);
    lines[line] = kept.empty() ? "0" : kept;
  };
  name(53, s.PlayDeviceName);
  name(54, s.RecDeviceName);
  name(55, s.PlayDeviceId);
  name(56, s.RecDeviceId);
  put(110, static_cast<int>(s.LyricsColor));
  for (int t = 0; t < kTracks; ++t) put(113 + t, s.TrackVolPos[t]);
  for (int b = 0; b < 10; ++b) put(139 + b, s.EqPos[b]);
  put(149, 0);
  put(150, 1);
  put(164, 63);
  WriteSyncLines(lines, s.Sync);
  put(kPropLatencyLine, static_cast<int>(s.OutputLatency));
  return lines;
}

TPropSettings ReadPropSettings(const TPropLines& lines) {
  TPropSettings s;
  const TPropLines defaults = DefaultPropLines();
  auto num = [&](int line) {
    if (line < static_cast<int>(lines.size()))
      if (auto v = ParseInt(lines[line])) return *v;
    return *ParseInt(defaults[line]);
  };
  s.MidiInTicked.assign(20, false);
  for (int i = 0; i < 20; ++i) s.MidiInTicked[i] = i + 1 < static_cast<int>(lines.size()) && lines[1 + i] == "Checked";
  for (const TIntLine& f : kIntLines) s.*f.field = Clamp(num(f.line), f.lo, f.hi);
  const auto name = [&lines](int line) {
    return line < static_cast<int>(lines.size()) ? StorableDeviceName(lines[line]) : std::string();
  };
  s.PlayDeviceName = name(53);
  s.RecDeviceName = name(54);
  s.PlayDeviceId = name(55);
  s.RecDeviceId = name(56);
  s.Maximized = lines.size() > 31 && lines[31] == "1";
  s.BPMWhole = Clamp(num(33), 15, 240);
  s.BPMTenths = Clamp(num(34), 0, 9);
  for (const TChannelLine& f : kChannelLines)
    for (int c = 0; c < kChannels; ++c) s.Channels[c].*f.field = Clamp(num(f.first + c), f.lo, f.hi);
  s.Velocity = lines.size() > 51 && lines[51] == "1";
  s.ChSelect = lines.size() > 52 && lines[52] == "1";
  s.LyricsColor = static_cast<TColor>(num(110)) & 0xFFFFFFu;
  for (int t = 0; t < kTracks; ++t) s.TrackVolPos[t] = Clamp(num(113 + t), -126, 0);
  for (int b = 0; b < 10; ++b) s.EqPos[b] = Clamp(num(139 + b), 0, 40);
  s.RepeatCount = std::max(0, num(149));
  s.StopDelay = std::max(1, num(150));
  s.Sync = ReadSyncLines(lines);
  // Missing (an older file) or not a choice the program offers: Automatic.
  if (kPropLatencyLine < static_cast<int>(lines.size()))
    if (const auto v = ParseInt(lines[kPropLatencyLine]); v && *v >= 0 && IsLatencyChoice(static_cast<unsigned>(*v)))
      s.OutputLatency = static_cast<unsigned>(*v);
  return s;
}

bool SavePropFile(const std::filesystem::path& file, const TPropLines& lines, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) return true;
  return WriteLinesAtomic(file, lines, error);
}

std::string PropSaveFailedMessage(const std::filesystem::path& file, const std::string& reason) {
  return "The properties file could not be saved: " + file.string() + " (" + reason + ")";
}

}  // namespace qv
