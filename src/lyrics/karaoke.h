#pragma once
// The karaoke highlighter's rule: the next pair is due once the play position, shifted by
// the sync offset, has passed the pair's position; one pair per tick; each pair selects its
// entry's length of text from the running sum of the lengths before it.
#include <cstdint>
#include <optional>
#include <vector>

#include "lyrics/lyrics_file.h"

namespace qv {

struct TTextSpan {
  int Start = 0;  // in characters of the song text, a line break counted as 2
  int Length = 0;
};

class TKaraoke {
 public:
  void Load(std::vector<TTimingPair> pairs);  // all pairs of the loaded data
  void Clear();
  void Rewind();  // from the first pair again (every Stop, every fresh Play)
  bool Empty() const { return pairs_.empty(); }
  std::size_t Shown() const { return next_; }
  std::int64_t LastPosition() const { return wavPos_; }  // iWavPos
  // One tick at play position p with the sync offset: the span to select when a pair is due.
  std::optional<TTextSpan> Tick(std::int64_t p, std::int64_t sync);

 private:
  std::vector<TTimingPair> pairs_;
  std::size_t next_ = 0;
  int played_ = 0;  // iPlayedTxt
  std::int64_t wavPos_ = 0;
};

}  // namespace qv
