#pragma once
// Where a WMA decoder can start again and still give the frames that reading the file through
// gives. Learnt by whichever reader of the file goes through it from the start (the count, or
// the player before its first seek), and used by every reader of the same file. Those readers
// all run on one thread (the stream's reader), so the index needs no lock.
#include <cstdint>
#include <vector>

namespace qv {

struct TRestartPoint {
  std::int64_t pos = 0, pts = 0, size = 0;  // the packet, as the demuxer hands it on
  std::int64_t start = 0;                   // the file frame where its decoded frames start
  std::int64_t after = 0;                   // and where they end
};

// Threads: file reader (the stream's reader builds and reads it)
class TSeekIndex {
 public:
  // Points are kept about this far apart: the decoder warms up over two of them after a restart.
  static constexpr std::int64_t kSpacing = 8192;

  // A packet read through in order; kept when it lies far enough beyond the last point.
  void Learn(const TRestartPoint& p) {
    if (points_.empty() ? p.start == 0 : p.start >= points_.back().start + kSpacing) points_.push_back(p);
  }

  // The restart for a seek to frame: the point to start decoding at, and the point two further,
  // the last at or before frame, from where the frames are known again; false when there is no
  // such pair. Beyond the last point, decoding reads forward from it.
  bool Find(std::int64_t frame, TRestartPoint& restart, TRestartPoint& known) const {
    std::size_t hi = points_.size();
    std::size_t lo = 0;
    while (lo < hi) {  // the first point starting after frame
      const std::size_t mid = (lo + hi) / 2;
      if (points_[mid].start <= frame) lo = mid + 1; else hi = mid;
    }
    if (lo < 3) return false;
    restart = points_[lo - 3];
    known = points_[lo - 1];
    return true;
  }

 private:
  std::vector<TRestartPoint> points_;
};

}  // namespace qv
