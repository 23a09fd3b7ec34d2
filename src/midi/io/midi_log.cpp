#include "midi/io/midi_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace qv {

namespace {

std::chrono::steady_clock::time_point ProgramStart() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

// Takes the start time while the program starts, not at the first message.
const auto kTakeStartTime = ProgramStart();

}  // namespace

std::int64_t MicrosSinceStart() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               ProgramStart())
      .count();
}

std::int64_t MonotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string MidiLogLine(std::int64_t micros, const std::uint8_t* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = std::to_string(micros);
  line.reserve(line.size() + 3 * length + 1);
  for (std::size_t i = 0; i < length; ++i) {
    line += ' ';
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 15];
  }
  line += '\n';
  return line;
}

TMidiLog::TMidiLog(const std::string& path) {
  if (!path.empty()) fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

TMidiLog::~TMidiLog() {
  if (fd_ >= 0) ::close(fd_);
}

void TMidiLog::Append(const std::uint8_t* bytes, std::size_t length) {
  if (fd_ < 0) return;
  const std::string line = MidiLogLine(MicrosSinceStart(), bytes, length);
  // One write per line on an O_APPEND file: lines of concurrent senders never interleave.
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

TMidiLog& TMidiLog::Global() {
  static TMidiLog log([] {
    const char* path = std::getenv("QUINTAVEL_MIDI_LOG");
    return std::string(path ? path : "");
  }());
  return log;
}

}  // namespace qv
