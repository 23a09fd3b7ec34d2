/*
 * Serialises timed events into Standard MIDI File bytes. Each TSmfTrack turns absolute ticks into
 * the deltas the format stores and appends them to its own buffer, so events must arrive in time
 * order and End must come last. SmfFile then puts the header before the finished tracks, whose
 * lengths it can take from their buffers.
 */
#include "export/smf.h"

#include <algorithm>

namespace qv {
namespace {

// Big-endian, as the format's numbers are.
void Put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

void PutVarLen(std::string& s, std::uint64_t v) {
  // A delta of more than 28 bits cannot be written: held at the largest (hours at any tempo).
  v = std::min<std::uint64_t>(v, 0x0FFFFFFF);
  char buf[4];
  int n = 0;
  // Seven bits a byte, collected lowest first and written out in reverse, with the top bit set on
  // all but the last: 200 becomes 0x81 0x48. The 28-bit limit is what makes four bytes enough.
  buf[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) s += buf[--n];
}

}  // namespace

void TSmfTrack::Delta(std::int64_t tick) {
  // A late event gets delta 0, since a negative one would turn into a huge unsigned number.
  tick = std::max(tick, last_);
  PutVarLen(data_, static_cast<std::uint64_t>(tick - last_));
  last_ = tick;
}

void TSmfTrack::Channel(std::int64_t tick, const std::uint8_t* bytes, std::size_t length) {
  Delta(tick);
  data_.append(reinterpret_cast<const char*>(bytes), length);
}

void TSmfTrack::Meta(std::int64_t tick, std::uint8_t type, std::string_view data) {
  Delta(tick);
  data_ += static_cast<char>(0xFF);
  data_ += static_cast<char>(type);
  PutVarLen(data_, data.size());
  data_.append(data);
}

void TSmfTrack::Tempo(std::int64_t tick, std::int64_t microsPerQuarter) {
  // The event has three bytes for the tempo: 500000 is written as 07 A1 20.
  const auto v = static_cast<std::uint32_t>(std::clamp<std::int64_t>(microsPerQuarter, 1, 0xFFFFFF));
  const char data[3] = {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xFF),
                        static_cast<char>(v & 0xFF)};
  Meta(tick, 0x51, std::string_view(data, 3));
}

// The denominator is a power of two, so 4/4 is passed as 4 and 2.
void TSmfTrack::TimeSignature(std::int64_t tick, int numerator, int denominatorPower) {
  // 24 MIDI clocks a metronome click, 8 thirty-seconds a quarter.
  const char data[4] = {static_cast<char>(numerator), static_cast<char>(denominatorPower), 24, 8};
  Meta(tick, 0x58, std::string_view(data, 4));
}

void TSmfTrack::End(std::int64_t tick) { Meta(tick, 0x2F, {}); }

std::string SmfFile(const std::vector<TSmfTrack>& tracks) {
  std::string s = "MThd";
  Put32(s, 6);
  s += '\0';
  s += '\1';  // format 1
  s += static_cast<char>((tracks.size() >> 8) & 0xFF);
  s += static_cast<char>(tracks.size() & 0xFF);
  // 960 is written as 03 C0; a clear top bit marks ticks a quarter.
  s += static_cast<char>(kSmfTicksPerQuarter >> 8);
  s += static_cast<char>(kSmfTicksPerQuarter & 0xFF);
  for (const TSmfTrack& t : tracks) {
    s += "MTrk";
    Put32(s, static_cast<std::uint32_t>(t.Bytes().size()));
    s += t.Bytes();
  }
  return s;
}

}  // namespace qv
