#pragma once
// One lyric timing run: the song text cleaned and kept as it was before, the word list and
// its last accepted division, the header built at Continue, one pair per press, and the end
// that writes, reads back and validates the timing data file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lyrics/lyrics_file.h"

namespace qv {

enum class ELyricMode { Syllables = 0, Words = 1, Rows = 2 };

class TLyricRun {
 public:
  // Cleans memoLines and builds the word list; memoLines and modified are kept to restore.
  void Start(const TLines& memoLines, bool modified);
  void Clear();

  const TLines& Original() const { return original_; }
  bool OriginalModified() const { return originalModified_; }
  const TLines& Cleaned() const { return cleaned_; }  // the memo's text during the run

  TLines WordList;  // entries still to be timed
  TLines Copy;      // the last accepted division

  // Continue of the division window: the header for this mode and audio length, and in mode
  // Rows the word list replaced by the text lines.
  void Continue(ELyricMode mode, std::int64_t samples);
  // The guide's Continue: timing starts over the whole cleaned text.
  void BeginTiming();
  ELyricMode Mode() const { return mode_; }
  const std::string& Header() const { return header_; }
  const std::vector<TTimingPair>& Pairs() const { return pairs_; }

  // One press at an audio position: the entry taken, or nothing when the list is used up.
  // Remaining() is then the text still to be sung; Highlight() its selected prefix length.
  std::optional<std::string> AddSyllable(std::int64_t position);
  const std::u32string& Remaining() const { return remaining_; }
  int Highlight() const { return highlight_; }  // characters, line break counted as 2
  bool Complete() const { return WordList.empty(); }

  TLines FileLines() const;

 private:
  TLines original_;
  bool originalModified_ = false;
  TLines cleaned_;
  ELyricMode mode_ = ELyricMode::Syllables;
  std::string header_;
  std::vector<TTimingPair> pairs_;
  std::u32string remaining_;
  int rowLng_ = 0;
  int highlight_ = 0;
};

struct TRunEnd {
  ETimingRead Status = ETimingRead::Missing;
  TTimingData Data;               // when Loaded
  const char* Message = nullptr;  // always set
};

// True when every pair sits at the same audio position (or there is none).
bool TimedAtOnePosition(const std::vector<TTimingPair>& pairs);

// The end of a run at Stop: an incomplete run, or one whose presses all met one position, is
// refused; a complete one is checked before it is written (an invalid run never replaces a
// file), written atomically, read back and validated against the audio length. A written file
// that fails the read-back is deleted.
TRunEnd FinishRun(const TLyricRun& run, const std::filesystem::path& file, std::int64_t audioLength);

}  // namespace qv
