/*
 * Writes a timestamped hex log of MIDI messages without making senders wait for the disk. Append
 * stamps a short message, pushes it into the queue, counts it and pokes the writer thread;
 * RunWriter drains the queue through WriteQueued, which batches the lines into few writes. The
 * queued and written counters let Flush wait for a known point. An fd_ below zero means the log is
 * disabled: then neither queue nor thread exists, so Append and Flush test it first.
 */
#include "midi/io/midi_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace qv {

namespace {

std::chrono::steady_clock::time_point ProgramStart() {
  // A function-local static is set once, on the first call, so even a static initialiser elsewhere
  // gets a valid start.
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
  // Each byte takes a space and two digits, plus one newline: 90 3C 64 adds 10 characters.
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
  if (path.empty()) return;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  // The queue must exist before the thread starts, since RunWriter pops from it straight away.
  queue_ = std::make_unique<TMpscQueue<TEntry, 8192>>();
  writer_ = std::thread([this] { RunWriter(); });
}

TMidiLog::~TMidiLog() {
  // Set before the poke, so that the woken writer sees it, drains the queue and returns; the file
  // closes only after the join.
  stop_ = true;
  wake_.Poke();
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) ::close(fd_);
}

void TMidiLog::Append(const std::uint8_t* bytes, std::size_t length) {
  if (fd_ < 0) return;
  const std::int64_t micros = MicrosSinceStart();
  if (length > kInlineBytes) {
    // A long message bypasses the queue, so its line can land ahead of earlier ones still queued;
    // the timestamps keep the true order.
    std::lock_guard lock(longMutex_);
    Write(MidiLogLine(micros, bytes, length));
    return;
  }
  TEntry entry;
  entry.Micros = micros;
  entry.Length = static_cast<std::uint8_t>(length);
  std::copy(bytes, bytes + length, entry.Bytes);
  // A refused message is not counted, otherwise Flush would wait for a line that never comes.
  if (queue_->Push(entry)) {
    queued_.fetch_add(1, std::memory_order_release);
    wake_.Poke();
  }
}

void TMidiLog::Flush() {
  if (fd_ < 0) return;
  const std::uint64_t target = queued_.load(std::memory_order_acquire);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (written_.load(std::memory_order_acquire) < target && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TMidiLog::Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t TMidiLog::WriteQueued(std::string& batch) {
  std::uint64_t lines = 0;
  TEntry entry;
  while (queue_->Pop(entry)) {
    batch += MidiLogLine(entry.Micros, entry.Bytes, entry.Length);
    ++lines;
    // A queued line has at most 87 characters, so the batch stays below the 64 KiB reserved in
    // RunWriter and does not reallocate.
    if (batch.size() >= 60 * 1024) {
      Write(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) Write(batch);
  batch.clear();
  if (lines) written_.fetch_add(lines, std::memory_order_release);
  return lines;
}

void TMidiLog::RunWriter() {
  std::string batch;
  batch.reserve(64 * 1024);
  for (;;) {
    // Read before the queue is: a message queued after it ends the sleep below at once.
    const std::uint32_t seen = wake_.Count();
    const bool last = stop_.load(std::memory_order_acquire);  // then one more pass empties the queue
    // Again until a pass finds nothing: then every poke after `seen` is for a message not yet
    // written, and the thread never wakes for nothing.
    if (WriteQueued(batch) > 0) continue;
    if (last) return;
    wake_.Sleep(seen);
    wakes_.fetch_add(1, std::memory_order_relaxed);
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
