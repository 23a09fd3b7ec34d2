/*
 * Writes and reads the timing data format: a magic line, a header of fields each closed by a
 * slash, the song text, then pairs of a position line and a text line. HeaderLine and
 * TimingFileLines produce what GetNums and ParseTimingLines take apart, so both sides have to
 * change together. The header's text line count is what separates song text from pairs.
 */
#include "lyrics/lyrics_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "song/regular_file.h"

namespace qv {
namespace {

// Far more than any song's timing needs; a larger file is not one of ours.
constexpr std::size_t kMaxTimingFileBytes = 16u << 20;

// The whole text has to be one number in range: "-12" passes, while "", "+12", " 12", "12a" and an
// overflowing value give nullopt.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  if (begin != end && *begin == '+') return std::nullopt;
  const auto [p, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

// The audio extension becomes part of the name, so Song.MP3 gives Song_mp3.skar and doesn't
// collide with Song_wav.skar. Without an extension the result is Song_.skar.
std::filesystem::path AKarFile(const std::filesystem::path& audio) {
  std::string ext = audio.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  std::filesystem::path out = audio;
  out.replace_extension();
  out += "_" + ext + ".skar";
  return out;
}

std::string GetNums(std::string s, const std::string& sep, int count, TLyricsHeader& header) {
  std::string* fields[] = {&header.TxtCount, &header.WCount, &header.TotCount, &header.SampCount,
                           &header.AddIndex};
  std::string word;
  int i = 1;
  bool found = true;
  while (i <= count && found) {
    const std::size_t at = sep.empty() ? std::string::npos : s.find(sep);
    if (at == std::string::npos) {
      word = s;
      found = false;
      break;
    }
    word = s.substr(0, at);
    // A field is stored only when a separator follows it. From "3/5/20/44100/0/" all five are
    // stored; without the last slash the fifth would not be.
    if (i <= 5) *fields[i - 1] = word;
    s.erase(0, at + sep.size());
    ++i;
  }
  return i < count ? std::string() : word;
}

std::string HeaderLine(int textLines, int entries, int listLength, std::int64_t samples, int mode) {
  return std::to_string(textLines) + "/" + std::to_string(entries) + "/" + std::to_string(listLength) + "/" +
         std::to_string(samples) + "/" + std::to_string(mode) + "/";
}

TTimingRead ParseTimingLines(const TLines& lines, std::int64_t audioLength, bool acceptOldMagic) {
  TTimingRead r;
  if (lines.empty() || !(lines[0] == kLyricsMagic || (acceptOldMagic && lines[0] == kLyricsMagicOld))) {
    r.Status = ETimingRead::BadMagic;
    return r;
  }
  // At least four lines are needed to get past this point.
  if (lines.size() - 1 <= 2) {
    r.Status = ETimingRead::TooShort;
    return r;
  }
  TLyricsHeader& h = r.Data.Header;
  GetNums(lines[1], "/", static_cast<int>(lines[1].size() % 256), h);
  const auto t = ParseInt64(h.TxtCount);
  const auto s = ParseInt64(h.SampCount);
  if (!t || !s || *t < 0) {
    r.Status = ETimingRead::TooShort;
    return r;
  }
  // The stored sample count ties the data to one recording; audio of another length is refused.
  if (*s != audioLength) {
    r.Status = ETimingRead::WrongLength;
    return r;
  }
  const std::size_t rest = lines.size() - 2;
  // The count comes from the file, so it is capped at the lines present to keep the iterators in
  // range. A header claiming 100 lines with 10 left takes all 10 as text, and the missing pairs
  // then give BadPairs.
  const std::size_t textLines =
      static_cast<std::size_t>(std::min<std::int64_t>(*t, static_cast<std::int64_t>(rest)));
  r.Data.SongText.assign(lines.begin() + 2, lines.begin() + 2 + static_cast<std::ptrdiff_t>(textLines));
  const std::size_t pairLines = rest - textLines;
  // An odd count or a position that is no number would leave the highlighter with half a pair.
  if (pairLines <= 2 || pairLines % 2 != 0) {
    r.Status = ETimingRead::BadPairs;
    return r;
  }
  for (std::size_t i = 2 + textLines; i < lines.size(); i += 2) {
    const auto pos = ParseInt64(lines[i]);
    if (!pos) {
      r.Status = ETimingRead::BadPairs;
      // Pairs read so far remain in Data, so the result is usable only when Status is Loaded.
      return r;
    }
    r.Data.Pairs.push_back({*pos, lines[i + 1]});
  }
  r.Status = ETimingRead::Loaded;
  return r;
}

TTimingRead ReadTimingFile(const std::filesystem::path& file, std::int64_t audioLength, bool acceptOldMagic) {
  TRegularFile f;
  // The size is tested before any line is read, so an oversized file is never loaded into memory.
  if (f.Open(file) || f.Size() > kMaxTimingFileBytes) return {};
  f.Close();
  const auto lines = ReadLines(file);
  if (!lines) return {};
  return ParseTimingLines(*lines, audioLength, acceptOldMagic);
}

TLines TimingFileLines(const std::string& header, const TLines& songText,
                       const std::vector<TTimingPair>& pairs) {
  // The header's first field has to equal songText.size(), or the reader splits text and pairs at
  // the wrong line.
  TLines lines{kLyricsMagic, header};
  lines.insert(lines.end(), songText.begin(), songText.end());
  for (const TTimingPair& p : pairs) {
    lines.push_back(std::to_string(p.Position));
    lines.push_back(p.Text);
  }
  return lines;
}

const char* ReadBackMessage(ETimingRead status) {
  return status == ETimingRead::Missing || status == ETimingRead::BadMagic ? kLyricsFailed : kLyricsInvalid;
}

}  // namespace qv
