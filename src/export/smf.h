#pragma once
// Standard MIDI File bytes: tracks of timed events, written as format 1.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int kSmfTicksPerQuarter = 960;

class TSmfTrack {
 public:
  // Events are added in time order; a tick before the last one is held at the last.
  void Channel(std::int64_t tick, const std::uint8_t* bytes, std::size_t length);
  void Meta(std::int64_t tick, std::uint8_t type, std::string_view data);
  void Name(std::string_view name) { Meta(0, 0x03, name); }
  void Text(std::int64_t tick, std::string_view text) { Meta(tick, 0x01, text); }
  void Tempo(std::int64_t tick, std::int64_t microsPerQuarter);
  void TimeSignature(std::int64_t tick, int numerator, int denominatorPower);
  void End(std::int64_t tick);  // end of track; nothing may follow
  std::int64_t LastTick() const { return last_; }
  const std::string& Bytes() const { return data_; }

 private:
  void Delta(std::int64_t tick);
  std::string data_;
  std::int64_t last_ = 0;
};

// "MThd" of format 1 and every track's "MTrk".
std::string SmfFile(const std::vector<TSmfTrack>& tracks);

}  // namespace qv
