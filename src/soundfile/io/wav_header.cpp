#include "soundfile/io/wav_header.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qv {
namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// Far above any recording's rate (the resampler's limit is lower still).
constexpr std::uint32_t kHighestRate = 1'000'000;

}  // namespace

TAudioFileError WavHeaderProblem(int fd) {
  unsigned char head[12];
  if (::pread(fd, head, sizeof head, 0) != sizeof head) return {};
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return {};
  // The chunks before "fmt " are few and small in any real file: a bounded walk.
  off_t at = 12;
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char c[8 + 8];
    if (::pread(fd, c, sizeof c, at) != sizeof c) return {};
    const std::uint32_t size = Le32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0) {
      const unsigned channels = c[10] | (c[11] << 8);
      const std::uint32_t rate = Le32(c + 12);
      if (rate == 0) return {EAudioFileError::HeaderRateZero};
      if (rate > kHighestRate) return {EAudioFileError::HeaderRateTooHigh, {}, rate};
      if (channels == 0) return {EAudioFileError::HeaderNoChannels};
      return {};
    }
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  return {};
}

}  // namespace qv
