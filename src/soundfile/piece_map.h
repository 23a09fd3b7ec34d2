#pragma once
// A damaged file as its decoder should read it: a view made of the good stretches of the file,
// one after another, with the damage between them cut out. The file is made of units (MPEG
// frames, ASF packets) that each start in a way a reader can check. Where a unit is not followed
// by another, the stretch after it is damage; the sound is found again where three units in a
// row follow one another, so garbage that looks like a unit now and then is never taken. The
// unit before the damage goes with it, as its end may lie under the garbage: that is the
// caller's, which keeps what it decides on.
//
// Header only: the WMA decoder's module, which links no library of ours, uses it too.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qv {

class TPieceMap {
 public:
  // The units in a row that show the sound goes on after damage.
  static constexpr int kResyncUnits = 3;
  // Damage is looked past this far at most: a file that is one unit and then anything else is
  // no sound to search through for seconds.
  static constexpr std::int64_t kMostDamageBytes = 64 << 20;
  // What Resync finds where it finds no sound: none up to the end, or none within its bound,
  // beyond which the file may go on.
  static constexpr std::int64_t kNoSound = -1;
  static constexpr std::int64_t kGaveUp = -2;

  struct TPiece {
    std::int64_t viewAt, fileAt, bytes;
  };

  // Appends bytes of the file from fileAt on to the view.
  void Keep(std::int64_t fileAt, std::int64_t bytes) {
    if (bytes <= 0) return;
    if (!pieces_.empty() && pieces_.back().fileAt + pieces_.back().bytes == fileAt)
      pieces_.back().bytes += bytes;
    else
      pieces_.push_back({kept_, fileAt, bytes});
    kept_ += bytes;
  }
  // The view's bytes so far.
  std::int64_t Kept() const { return kept_; }
  const std::vector<TPiece>& Pieces() const { return pieces_; }

  // Up to n bytes of the view from at (within what is kept), through read(fileAt, out, n), which
  // reads the file as pread does: how many, or -1 on an error when none were read.
  template <class ReadFile>
  long Read(std::int64_t at, unsigned char* out, long n, ReadFile read) const;

  // Stretches were cut out: the sound skips there.
  bool Damaged() const { return damaged_; }
  void SetDamaged() { damaged_ = true; }
  // The damage ran on further than the search goes: the view ends there, perhaps long before
  // the file's sound does.
  bool CutOff() const { return cutOff_; }
  void SetCutOff() { damaged_ = cutOff_ = true; }

  // units units from at on, each starting where the one before ends and none beyond end; the
  // file may end after any of them. unitAt(at, first): the bytes of the good unit that starts at
  // at, else 0; first: the run's first unit, which tells what the others must be like where the
  // caller does not know it yet (at a file's start).
  template <class UnitAt>
  static bool GoodRun(std::int64_t at, std::int64_t end, int units, UnitAt unitAt);
  // The first offset from from on where kResyncUnits good units follow one another, searched up
  // to bound bytes past from and never beyond end; kNoSound when there is none before end,
  // kGaveUp when there is none within the bound and the file goes on after it.
  template <class UnitAt>
  static std::int64_t Resync(std::int64_t from, std::int64_t end, UnitAt unitAt,
                             std::int64_t bound = kMostDamageBytes) {
    return Resync(
        from, end, unitAt, [](std::int64_t at, std::int64_t) { return at; }, bound);
  }
  // The same, trying only the offsets candidate(at, searchEnd) gives: the first from at on where
  // a unit may start (its first byte), or searchEnd. Garbage is looked through far faster so.
  template <class UnitAt, class Candidate>
  requires std::is_invocable_r_v<std::int64_t, Candidate, std::int64_t, std::int64_t>
  static std::int64_t Resync(std::int64_t from, std::int64_t end, UnitAt unitAt, Candidate candidate,
                             std::int64_t bound = kMostDamageBytes);

 private:
  // The piece that holds view byte at.
  std::vector<TPiece>::const_iterator PieceAt(std::int64_t at) const {
    return std::upper_bound(pieces_.begin(), pieces_.end(), at,
                            [](std::int64_t v, const TPiece& p) { return v < p.viewAt; }) -
           1;
  }

  std::vector<TPiece> pieces_;
  std::int64_t kept_ = 0;
  bool damaged_ = false;
  bool cutOff_ = false;
};

template <class ReadFile>
long TPieceMap::Read(std::int64_t at, unsigned char* out, long n, ReadFile read) const {
  if (at < 0 || n <= 0 || at >= kept_) return 0;
  if (n > kept_ - at) n = static_cast<long>(kept_ - at);
  long done = 0;
  for (auto piece = PieceAt(at); done < n && piece != pieces_.end(); ++piece) {
    const std::int64_t within = at + done - piece->viewAt;
    const std::int64_t left = piece->bytes - within;
    const long len = static_cast<long>(std::min<std::int64_t>(left, n - done));
    const long got = read(piece->fileAt + within, out + done, len);
    if (got < 0) return done > 0 ? done : -1;
    done += got;
    if (got < len) break;  // the file ends sooner than it did: nothing further is where it was
  }
  return done;
}

template <class UnitAt>
bool TPieceMap::GoodRun(std::int64_t at, std::int64_t end, int units, UnitAt unitAt) {
  for (int i = 0; i < units; ++i) {
    if (i > 0 && at == end) return true;
    const std::int64_t bytes = unitAt(at, i == 0);
    if (bytes <= 0) return false;
    at += bytes;
    if (at > end) return false;
  }
  return true;
}

template <class UnitAt, class Candidate>
requires std::is_invocable_r_v<std::int64_t, Candidate, std::int64_t, std::int64_t> std::int64_t
TPieceMap::Resync(std::int64_t from, std::int64_t end, UnitAt unitAt, Candidate candidate,
                  std::int64_t bound) {
  const std::int64_t searchEnd = std::min(end, from + bound);
  for (std::int64_t at = candidate(from, searchEnd); at < searchEnd; at = candidate(at + 1, searchEnd))
    if (GoodRun(at, end, kResyncUnits, unitAt)) return at;
  return searchEnd < end ? kGaveUp : kNoSound;
}

}  // namespace qv
