#pragma once
// A file's bytes looked at a few at a time through a window of them: the damage views try every
// offset of a damaged stretch for the start of a frame or packet, which one read per offset made
// cost a tenth of a second for 64 kB. Header only: the WMA decoder's module uses it too.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv {

// Threads: any; one object on one thread at a time
class TFileWindow {
 public:
  TFileWindow(int fd, std::int64_t size) : fd_(fd), size_(size) {}

  std::int64_t Size() const { return size_; }

  // Up to n bytes from offset at, as pread reads them: how many, 0 at the end, -1 on an error.
  long ReadRaw(std::int64_t at, unsigned char* out, long n) const {
    if (at < 0 || at >= size_ || n <= 0) return 0;
    const ssize_t got = ::pread(fd_, out, static_cast<std::size_t>(std::min<std::int64_t>(n, size_ - at)), at);
    return got < 0 ? -1 : static_cast<long>(got);
  }

  // n bytes from offset at, or null where the file has fewer; valid until the next call.
  const unsigned char* Bytes(std::int64_t at, int n) {
    if (at < 0 || n > kWindowBytes || at + n > size_) return nullptr;
    if (at < windowAt_ || at + n > windowAt_ + windowBytes_) {
      window_.resize(kWindowBytes);
      const long got = ReadRaw(at, window_.data(), kWindowBytes);
      windowAt_ = at;
      windowBytes_ = std::max(got, 0L);
      if (windowBytes_ < n) return nullptr;
    }
    return window_.data() + (at - windowAt_);
  }

  // The first offset from at on, before end, that holds byte; end where none does.
  std::int64_t Find(std::int64_t at, std::int64_t end, unsigned char byte) {
    end = std::min(end, size_);
    while (at < end) {
      const unsigned char* from = Bytes(at, 1);  // the window that holds at
      if (!from) return end;
      const std::int64_t stop = std::min(end, windowAt_ + windowBytes_);
      if (const void* hit = std::memchr(from, byte, static_cast<std::size_t>(stop - at)))
        return at + (static_cast<const unsigned char*>(hit) - from);
      at = stop;
    }
    return end;
  }

 private:
  static constexpr int kWindowBytes = 64 * 1024;

  int fd_;
  std::int64_t size_;
  std::vector<unsigned char> window_;
  std::int64_t windowAt_ = 0, windowBytes_ = 0;
};

}  // namespace qv
