#pragma once
// QUINTAVEL_MIDI_LOG=FILE: every message that reaches a MIDI output device is appended to FILE,
// one line each: microseconds since the program started, then the bytes in hex ("1234 90 3C 64").
// A sender only stamps the message, queues it (no lock) and pokes the writer thread, which
// sleeps until there is something to write (a system call only while it sleeps).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wake_signal.h"
#include "midi/io/mpsc_queue.h"

namespace qv {

// Threads: any
// Microseconds on the monotonic clock since the program started.
std::int64_t MicrosSinceStart();
// Nanoseconds on the monotonic clock (the time base of the audio engine's event placement).
std::int64_t MonotonicNanos();

std::string MidiLogLine(std::int64_t micros, const std::uint8_t* bytes, std::size_t length);

// Threads: any (Write); the MIDI log writer writes the lines
class TMidiLog {
 public:
  explicit TMidiLog(const std::string& path);
  ~TMidiLog();  // writes what is queued, then closes
  TMidiLog(const TMidiLog&) = delete;
  TMidiLog& operator=(const TMidiLog&) = delete;

  bool Enabled() const { return fd_ >= 0; }
  // Any thread; never waits. A message is dropped only when the writer is many thousand lines
  // behind.
  void Append(const std::uint8_t* bytes, std::size_t length);
  // Returns once every line appended before the call is written (at most a few seconds).
  void Flush();
  // How often the writer thread has woken: it stays the same while nothing is appended.
  std::uint64_t WriterWakes() const { return wakes_.load(std::memory_order_relaxed); }

  // The log named by QUINTAVEL_MIDI_LOG, opened at first use; disabled when the variable is unset.
  static TMidiLog& Global();

 private:
  static constexpr std::size_t kInlineBytes = 22;
  struct TEntry {
    std::int64_t Micros = 0;
    std::uint8_t Length = 0;
    std::uint8_t Bytes[kInlineBytes] = {};
  };

  void Write(const std::string& text);
  void RunWriter();
  std::uint64_t WriteQueued(std::string& batch);  // the lines written

  int fd_ = -1;
  std::unique_ptr<TMpscQueue<TEntry, 8192>> queue_;
  std::atomic<std::uint64_t> queued_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<bool> stop_{false};
  TWakeSignal wake_;  // poked by every append and by the end
  std::atomic<std::uint64_t> wakes_{0};
  std::mutex longMutex_;  // the rare message too long to queue is written by its sender
  std::thread writer_;
};

}  // namespace qv
