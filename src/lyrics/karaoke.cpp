/*
 * Walks through the timing pairs during playback: the caller loads them, then polls Tick, which
 * hands out a span when a pair falls due.
 */
#include "lyrics/karaoke.h"

#include "lyrics/lyrics_words.h"

namespace qv {

void TKaraoke::Load(std::vector<TTimingPair> pairs) {
  pairs_ = std::move(pairs);
  Rewind();
}

void TKaraoke::Clear() { Load({}); }

void TKaraoke::Rewind() {
  next_ = 0;
  played_ = 0;
  wavPos_ = 0;
}

std::optional<TTextSpan> TKaraoke::Tick(std::int64_t p, std::int64_t sync) {
  wavPos_ = p;
  if (next_ >= pairs_.size()) return std::nullopt;  // the last pair stays shown
  const TTimingPair& pair = pairs_[next_];
  // With sync 200, a pair at 1000 is due from p = 801, not at 800.
  if (!(pair.Position < p + sync)) return std::nullopt;
  const int length = TextLength(pair.Text);
  const TTextSpan span{played_, length};
  played_ += length;
  ++next_;
  return span;
}

}  // namespace qv
