#pragma once
// A WMA (ASF) file as FFmpeg reads it: its header, then its data packets, all of one size, with
// every stretch that is no packet cut out (garbage written into the file or over its packets),
// then what follows the packets (the index) as it is, with garbage after it cut out too.
// FFmpeg's ASF reader stops at garbage it cannot find its way past, and at the data's declared
// end even where garbage pushed packets beyond it; here it meets neither. A packet is kept when
// the one after it starts right too; past damage, where three packets in a row do, and the
// packet before the damage goes with it, as its end may lie under the garbage; garbage before
// the first packet goes too. A file whose packets do not start as ASF packets usually do is
// passed on as it is.
//
// Scanned as far as FFmpeg reads, so opening costs nothing more; a byte of the view never
// changes once it was read, so every reader sees the same packets.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "soundfile/io/file_window.h"
#include "soundfile/piece_map.h"

namespace qv {

// Threads: any; one object on one thread at a time
class TAsfView {
 public:
  TAsfView(int fd, std::int64_t size) : size_(size), bytes_(fd, size) { Start(); }

  // The file's size, which FFmpeg is told; the view ends sooner where damage was cut out.
  std::int64_t Size() const { return size_; }
  bool Damaged() const { return map_.Damaged(); }
  // Damage ran on past the search's bound: the view ends there.
  bool CutOff() const { return map_.CutOff(); }
  // No packets within the search's bound from the first one's place: refused as damaged.
  bool NoSoundInReach() const { return noSoundInReach_; }

  // Up to n bytes from the view's offset at: how many, 0 at its end, -1 on a read error.
  long Read(std::int64_t at, unsigned char* out, long n) {
    if (at < 0 || n <= 0) return 0;
    while (!scanned_ && map_.Kept() < at + n) ScanStep();
    return map_.Read(at, out, n, [this](std::int64_t from, unsigned char* to, long len) {
      return ReadRaw(from, to, len);
    });
  }

 private:
  static constexpr unsigned char kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static constexpr unsigned char kDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static constexpr unsigned char kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                            0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  static constexpr std::int64_t kDataHeaderBytes = 50;

  static std::int64_t Le(const unsigned char* b, int bytes) {
    std::int64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }

  long ReadRaw(std::int64_t at, unsigned char* out, long n) const { return bytes_.ReadRaw(at, out, n); }

  void Start() {
    unsigned char b[kDataHeaderBytes];
    std::int64_t header = 0;
    if (ReadRaw(0, b, 30) == 30 && std::memcmp(b, kHeaderGuid, 16) == 0) header = Le(b + 16, 8);
    // The packets' size, from the file properties object: one size for all, or none.
    for (std::int64_t at = 30; header > 0 && at + 104 <= header;) {
      if (ReadRaw(at, b, 24) != 24) break;
      const std::int64_t bytes = Le(b + 16, 8);
      if (std::memcmp(b, kFilePropertiesGuid, 16) == 0 && ReadRaw(at + 92, b, 8) == 8) {
        if (Le(b, 4) == Le(b + 4, 4)) packet_ = Le(b, 4);
        break;
      }
      if (bytes < 24) break;
      at += bytes;
    }
    if (packet_ >= 64 && header >= 30 && ReadRaw(header, b, kDataHeaderBytes) == kDataHeaderBytes &&
        std::memcmp(b, kDataGuid, 16) == 0) {
      // Garbage before the first packet is cut out as damage in the middle is.
      const std::int64_t packets = header + kDataHeaderBytes;
      const std::int64_t first =
          Packet(packets) ? packets
                          : TPieceMap::Resync(
                                packets, size_, [this](std::int64_t a, bool) { return PacketAt(a); },
                                [this](std::int64_t a, std::int64_t e) { return PacketCandidate(a, e); });
      noSoundInReach_ = first == TPieceMap::kGaveUp;
      if (first >= 0) {
        if (first > packets) map_.SetDamaged();
        packetsLeft_ = Le(b + 40, 8);
        if (packetsLeft_ <= 0) packetsLeft_ = INT64_MAX;  // a broadcast file does not count them
        map_.Keep(0, packets);
        scanAt_ = first;
        return;
      }
    }
    map_.Keep(0, size_);
    scanned_ = true;
  }

  // A packet starts at at, as the packets of this file do: error correction data of 2 bytes.
  bool Packet(std::int64_t at) {
    const unsigned char* b = at + packet_ <= size_ ? bytes_.Bytes(at, 3) : nullptr;
    return b && b[0] == 0x82 && b[1] == 0 && b[2] == 0;
  }

  std::int64_t PacketAt(std::int64_t at) { return Packet(at) ? packet_ : 0; }
  // The first offset from at on, before end, where a packet may start (its first byte).
  std::int64_t PacketCandidate(std::int64_t at, std::int64_t end) { return bytes_.Find(at, end, 0x82); }

  // Decides on the packet at scanAt_, which starts right.
  void ScanStep() {
    const std::int64_t at = scanAt_, next = at + packet_;
    if (packetsLeft_ == 1 || next == size_ || Packet(next)) {
      map_.Keep(at, packet_);
      scanAt_ = next;
      if (--packetsLeft_ == 0 || next == size_) Rest(next);
      return;
    }
    const std::int64_t from = TPieceMap::Resync(
        at + 1, size_, [this](std::int64_t a, bool) { return PacketAt(a); },
        [this](std::int64_t a, std::int64_t e) { return PacketCandidate(a, e); });
    if (from >= 0) {
      map_.SetDamaged();
      scanAt_ = from;
      --packetsLeft_;  // the packet lost with the damage
      return;
    }
    // The packets end here. What follows goes as it is when it is an object (the index); else
    // it is damage to the end, cut out with the packet before it, or damage further than the
    // search goes, where the view ends as if it were.
    if (Object(next)) {
      map_.Keep(at, packet_);
      Rest(next);
    } else {
      if (from == TPieceMap::kGaveUp)
        map_.SetCutOff();
      else
        map_.SetDamaged();
      scanned_ = true;
    }
  }

  // An ASF object starts at at: its size fits in the file.
  bool Object(std::int64_t at) const {
    unsigned char b[24];
    if (ReadRaw(at, b, 24) != 24) return false;
    const std::int64_t bytes = Le(b + 16, 8);
    return bytes >= 24 && bytes <= size_ - at;
  }

  // What follows the packets: the objects after the data (the index), and zeros. Anything
  // else is garbage, cut out and told as damage after the last packet is anywhere else.
  void Rest(std::int64_t from) {
    std::int64_t at = from;
    unsigned char b[24];
    while (at < size_ && Object(at) && ReadRaw(at, b, 24) == 24) at += Le(b + 16, 8);
    map_.Keep(from, at - from);
    if (!Zeros(at)) map_.SetDamaged();
    scanned_ = true;
  }

  bool Zeros(std::int64_t from) {
    for (std::int64_t at = from; at < size_; ++at) {
      const unsigned char* b = bytes_.Bytes(at, 1);
      if (!b || *b != 0) return false;
    }
    return true;
  }

  std::int64_t size_;
  TFileWindow bytes_;
  std::int64_t packet_ = 0;
  std::int64_t packetsLeft_ = 0;
  TPieceMap map_;
  std::int64_t scanAt_ = 0;
  bool scanned_ = false;
  bool noSoundInReach_ = false;
};

}  // namespace qv
