/*
 * Takes a song text through a timing run: Start cleans and divides it, Continue fixes the mode and
 * header, BeginTiming resets the text to be sung, and each AddSyllable moves one entry from
 * WordList into a timed pair. FinishRun accepts the run only once WordList is empty, and checks
 * the lines both before and after writing.
 */
#include "lyrics/lyric_run.h"

#include <algorithm>

#include "lyrics/lyrics_words.h"

namespace qv {

void TLyricRun::Start(const TLines& memoLines, bool modified) {
  Clear();
  original_ = memoLines;
  originalModified_ = modified;
  cleaned_ = CleanSongText(memoLines);
  WordList = BuildWordList(cleaned_);
  Copy = WordList;
}

void TLyricRun::Clear() { *this = TLyricRun(); }

void TLyricRun::Continue(ELyricMode mode, std::int64_t samples) {
  mode_ = mode;
  if (mode == ELyricMode::Rows) WordList = RowEntries(cleaned_);
  // Built after the row list is in place, since the header counts the entries that will really be
  // timed.
  header_ = HeaderLine(static_cast<int>(cleaned_.size()), static_cast<int>(WordList.size()),
                       ListTextLength(WordList), samples, static_cast<int>(mode));
  pairs_.clear();
}

void TLyricRun::BeginTiming() {
  remaining_ = JoinedText(cleaned_);
  rowLng_ = 0;
  highlight_ = 0;
  pairs_.clear();
}

std::optional<std::string> TLyricRun::AddSyllable(std::int64_t position) {
  if (WordList.empty()) return std::nullopt;
  std::string entry = WordList.front();
  WordList.erase(WordList.begin());
  const int length = TextLength(entry);
  auto take = [this](int n) { remaining_.erase(0, std::min<std::size_t>(remaining_.size(), n)); };
  if (mode_ == ELyricMode::Rows) {
    // A row stays in the text, highlighted, until the next press. With rows of length 7 and 5, the
    // first press removes 0 and highlights 7, the second removes 7 and highlights 5. In the other
    // modes an entry leaves the text at once.
    take(rowLng_);  // the row timed before
    highlight_ = length;
    rowLng_ = length;
  } else {
    take(length);
    highlight_ = 0;
  }
  pairs_.push_back({position, entry});
  return entry;
}

TLines TLyricRun::FileLines() const { return TimingFileLines(header_, cleaned_, pairs_); }

bool TimedAtOnePosition(const std::vector<TTimingPair>& pairs) {
  // front() is read only inside the test, which never runs for an empty list.
  return std::all_of(pairs.begin(), pairs.end(),
                     [&pairs](const TTimingPair& p) { return p.Position == pairs.front().Position; });
}

TRunEnd FinishRun(const TLyricRun& run, const std::filesystem::path& file, std::int64_t audioLength) {
  TRunEnd end;
  // Every press at one position timed nothing (the audio never moved): no run to keep.
  if (!run.Complete() || TimedAtOnePosition(run.Pairs())) {
    end.Status = ETimingRead::BadPairs;
    end.Message = kLyricsInvalid;
    return end;
  }
  const TLines lines = run.FileLines();
  // Checked in memory first, so a run that fails leaves an existing file untouched.
  if (const TTimingRead check = ParseTimingLines(lines, audioLength, false);
      check.Status != ETimingRead::Loaded) {
    end.Status = check.Status;
    end.Message = ReadBackMessage(check.Status);
    return end;
  }
  if (!WriteLinesAtomic(file, lines)) {
    end.Status = ETimingRead::Missing;
    end.Message = kLyricsFailed;
    return end;
  }
  TTimingRead back = ReadTimingFile(file, audioLength, false);
  end.Status = back.Status;
  if (back.Status != ETimingRead::Loaded) {
    std::error_code ec;
    // The error_code form doesn't throw if the deletion fails; the read-back status is reported
    // either way.
    std::filesystem::remove(file, ec);
    end.Message = ReadBackMessage(back.Status);
    return end;
  }
  end.Data = std::move(back.Data);
  end.Message = kLyricsFinished;
  return end;
}

}  // namespace qv
