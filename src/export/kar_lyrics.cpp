#include "export/kar_lyrics.h"

#include <algorithm>
#include <cmath>

#include "lyrics/lyric_run.h"

namespace qv {

std::vector<TKarLyric> KaraokeLyrics(const TTimingData& data, double audioRate, std::int64_t syncFrames) {
  std::vector<TKarLyric> out;
  const bool rows = data.Header.AddIndex == std::to_string(static_cast<int>(ELyricMode::Rows));
  const double rate = audioRate > 0 ? audioRate : 44100;
  std::int64_t last = 0;
  for (const TTimingPair& pair : data.Pairs) {
    const double due = static_cast<double>(pair.Position - syncFrames) * 1e6 / rate;
    last = std::max(last, static_cast<std::int64_t>(std::floor(std::max(due, 0.0))));
    std::string text = pair.Text;
    if (rows) {
      // A row's two blanks stand for its line break; the break is the marker of the next row.
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!out.empty()) text.insert(0, "/");
    }
    if (out.empty()) text.insert(0, "\\");
    out.push_back(TKarLyric{last, std::move(text)});
  }
  return out;
}

}  // namespace qv
