#pragma once
// A JACK MIDI input port of the test's own that keeps every message it receives, in order, with
// the time it came. RtMidi calls it in JACK's process thread, so it takes no lock and allocates
// nothing there: a sink that waited on the test's thread on a loaded machine would miss its
// cycle, and JACK drops a missed cycle's MIDI.
#include <RtMidi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvtest {

class MidiRecord {
 public:
  using Clock = std::chrono::steady_clock;
  using Bytes = std::vector<unsigned char>;
  static constexpr std::size_t kCapacity = 1 << 15;

  MidiRecord() : entries_(new TEntry[kCapacity]) {}
  MidiRecord(const MidiRecord&) = delete;
  MidiRecord& operator=(const MidiRecord&) = delete;

  // Opens sink's port "in", recording into this; the record outlives the port.
  void Open(RtMidiIn& sink) {
    sink.ignoreTypes(false, false, false);
    sink.setCallback(&MidiRecord::OnMessage, this);
    sink.openVirtualPort("in");
  }

  std::size_t Count() const { return std::min(count_.load(std::memory_order_acquire), kCapacity); }
  // More came than the record holds: the test cannot tell what they were.
  bool Overflowed() const { return count_.load(std::memory_order_acquire) > kCapacity; }

  std::vector<Bytes> Messages() const { return From(0); }
  std::vector<Clock::time_point> Times() const {
    std::vector<Clock::time_point> times;
    for (std::size_t i = 0, n = Count(); i < n; ++i) times.push_back(entries_[i].at);
    return times;
  }
  bool Has(const Bytes& want) const {
    const std::vector<Bytes> all = Messages();
    return std::find(all.begin(), all.end(), want) != all.end();
  }
  // The messages that came since the last Take.
  std::vector<Bytes> Take() {
    std::vector<Bytes> taken = From(taken_);
    taken_ += taken.size();
    return taken;
  }

 private:
  struct TEntry {
    std::array<unsigned char, 4> bytes{};
    std::size_t size = 0;  // the message's own length, which may be more than is kept
    Clock::time_point at;
  };

  std::vector<Bytes> From(std::size_t first) const {
    std::vector<Bytes> out;
    for (std::size_t i = first, n = Count(); i < n; ++i) {
      const TEntry& e = entries_[i];
      out.emplace_back(e.bytes.begin(), e.bytes.begin() + std::min(e.size, e.bytes.size()));
      if (e.size > e.bytes.size()) out.back().push_back(0xFF);  // too long: never equal to a short one
    }
    return out;
  }

  static void OnMessage(double, std::vector<unsigned char>* msg, void* self) {
    auto* r = static_cast<MidiRecord*>(self);
    // One producer (the port's process thread): the slot is written, then published.
    const std::size_t i = r->count_.load(std::memory_order_relaxed);
    if (i < kCapacity) {
      TEntry& e = r->entries_[i];
      e.size = msg->size();
      std::copy_n(msg->begin(), std::min(msg->size(), e.bytes.size()), e.bytes.begin());
      e.at = Clock::now();
    }
    r->count_.store(i + 1, std::memory_order_release);
  }

  std::unique_ptr<TEntry[]> entries_;
  std::atomic<std::size_t> count_{0};
  std::size_t taken_ = 0;
};

}  // namespace qvtest
