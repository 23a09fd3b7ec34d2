#pragma once
// QUINTAVEL_MIDI_LOG=FILE: every message that reaches a MIDI output device is appended to FILE,
// one line each: microseconds since the program started, then the bytes in hex ("1234 90 3C 64").
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace qv {

// Microseconds on the monotonic clock since the program started.
std::int64_t MicrosSinceStart();
// Nanoseconds on the monotonic clock (the time base of the audio engine's event placement).
std::int64_t MonotonicNanos();

std::string MidiLogLine(std::int64_t micros, const std::uint8_t* bytes, std::size_t length);

class TMidiLog {
 public:
  explicit TMidiLog(const std::string& path);
  ~TMidiLog();
  TMidiLog(const TMidiLog&) = delete;
  TMidiLog& operator=(const TMidiLog&) = delete;

  bool Enabled() const { return fd_ >= 0; }
  void Append(const std::uint8_t* bytes, std::size_t length);

  // The log named by QUINTAVEL_MIDI_LOG, opened at first use; disabled when the variable is unset.
  static TMidiLog& Global();

 private:
  int fd_ = -1;
  std::mutex mutex_;
};

}  // namespace qv
