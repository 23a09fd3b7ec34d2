#include "soundfile/io/mp3_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

constexpr std::int64_t kTagBytes = 128;  // an ID3v1 tag
// A Layer III frame's data starts at most this far back in the frames before it.
constexpr std::int64_t kReservoirBytes = 512;
// Frames of a stream's lowest bitrate are a twentieth of its highest's at most (MPEG-2 Layer III,
// 8 to 160 kbit/s).
constexpr std::int64_t kGuessFactor = 32;

// kbit/s by bitrate index: MPEG-1 layers I, II, III, then MPEG-2 and 2.5 layer I, then II and III.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kRates[3] = {44100, 48000, 32000};

// The CRC that protects a frame's header and side information (CRC-16, polynomial 0x8005).
void Crc(unsigned char byte, unsigned& crc) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool carry = ((crc >> 15) & 1) != static_cast<unsigned>((byte >> bit) & 1);
    crc = (crc << 1) & 0xFFFF;
    if (carry) crc ^= 0x8005;
  }
}

TMp3Cursor& CursorOf(void* user) { return *static_cast<TMp3Cursor*>(user); }

sf_count_t IoLength(void* user) { return CursorOf(user).view->Size(); }

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
  TMp3Cursor& c = CursorOf(user);
  std::int64_t to = 0;
  switch (whence) {
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      to = c.at + offset;
      break;
    case SEEK_END:
      to = c.view->Size() + offset;
      break;
    default:
      return -1;
  }
  if (to < 0) return -1;
  if (whence != SEEK_CUR) c.raw = whence == SEEK_END;
  c.at = to;
  return to;
}

sf_count_t IoRead(void* out, sf_count_t count, void* user) {
  TMp3Cursor& c = CursorOf(user);
  auto* bytes = static_cast<unsigned char*>(out);
  const long want = static_cast<long>(std::min<sf_count_t>(count, 1 << 30));
  const long got = c.raw ? c.view->ReadEnd(c.at, bytes, want) : c.view->Read(c.at, bytes, want);
  if (got > 0) c.at += got;
  return got;
}

sf_count_t IoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t IoTell(void* user) { return CursorOf(user).at; }

}  // namespace

SF_VIRTUAL_IO& TMp3View::Io() {
  static SF_VIRTUAL_IO io{&IoLength, &IoSeek, &IoRead, &IoWrite, &IoTell};
  return io;
}

TMp3View::TMp3View(TRegularFile file)
    : file_(std::move(file)),
      size_(static_cast<std::int64_t>(file_.Size())),
      told_(size_),
      bytes_(file_.Fd(), size_) {
  audioEnd_ = size_;
  unsigned char tag[3];
  if (size_ >= kTagBytes && ReadRaw(size_ - kTagBytes, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0)
    audioEnd_ = size_ - kTagBytes;
  std::int64_t start = 0;
  if (const unsigned char* id3 = Bytes(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0)
    start = 10 + ((id3[5] & 0x10) ? 10 : 0) +
            ((std::int64_t{id3[6]} & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 |
             (id3[9] & 0x7F));
  std::int64_t first = start;
  if (start >= audioEnd_ || !HeaderAt(start, stream_)) {
    // Garbage before the frames, or before the tag: the sound starts where frames of one stream
    // follow one another, as past damage. A file of another format that libsndfile reads by its
    // content (a WAV file named .mp3) is not searched through.
    first = start >= audioEnd_ || OtherFormat()
                ? TPieceMap::kNoSound
                : TPieceMap::Resync(
                      start, audioEnd_, [this](std::int64_t a, bool run) { return FrameAt(a, run); },
                      [this](std::int64_t a, std::int64_t e) { return FrameCandidate(a, e); });
    noSoundInReach_ = first == TPieceMap::kGaveUp;
    if (first < 0) {
      // Not frames as this view knows them (a free-format stream, another format): as it is.
      map_.Keep(0, size_);
      scanned_ = true;
      return;
    }
    FrameAt(first, true);
  }
  map_.Keep(0, start);
  scanAt_ = first;
  // mpg123 knows a stream's first frames have nothing before them; after damage they may have.
  reservoir_ = kReservoirBytes;
  if (!Padding(start, first)) {
    map_.SetDamaged();
    reservoir_ = 0;
    // Its first frame, which tells a variable-bitrate file's length, may be lost with the damage:
    // the decoder then guesses the length from the file's size and the first frame's bitrate,
    // and libsndfile reads no further than that guess. Told a far larger file, it guesses long;
    // the file is counted by reading it through anyway.
    if (!InfoFrame(first)) told_ = size_ * kGuessFactor;
  }
}

long TMp3View::ReadEnd(std::int64_t at, unsigned char* out, long n) const {
  if (at < size_ || at >= told_ || n <= 0) return ReadRaw(at, out, n);
  n = static_cast<long>(std::min<std::int64_t>(n, told_ - at));
  std::memset(out, 0, static_cast<std::size_t>(n));
  return n;
}

// A Xing or Info frame at at: it tells the stream's frames.
bool TMp3View::InfoFrame(std::int64_t at) {
  THeader h;
  if (!HeaderAt(at, h)) return false;
  const unsigned char* b = Bytes(at + 4 + (h.crc ? 2 : 0) + h.sideBytes, 4);
  return b && (std::memcmp(b, "Xing", 4) == 0 || std::memcmp(b, "Info", 4) == 0);
}

bool TMp3View::OtherFormat() {
  const unsigned char* b = Bytes(0, 4);
  for (const char* magic : {"RIFF", "RIFX", "RF64", "OggS", "fLaC", "FORM"})
    if (b && std::memcmp(b, magic, 4) == 0) return true;
  return false;
}

// Only zeros from from to to: the padding a tag may leave before the frames is no damage.
bool TMp3View::Padding(std::int64_t from, std::int64_t to) {
  for (std::int64_t at = from; at < to; ++at) {
    const unsigned char* b = Bytes(at, 1);
    if (!b || *b != 0) return false;
  }
  return true;
}

long TMp3View::Read(std::int64_t at, unsigned char* out, long n) {
  if (at < 0 || n <= 0) return 0;
  while (!scanned_ && map_.Kept() < at + n) ScanStep();
  return map_.Read(at, out, n, [this](std::int64_t from, unsigned char* to, long len) {
    return ReadPatched(from, to, len);
  });
}

long TMp3View::ReadPatched(std::int64_t from, unsigned char* out, long n) const {
  const long got = ReadRaw(from, out, n);
  if (got <= 0) return got;
  // The silenced frames' side information: patches lie in the file's order, one after another.
  auto patch = std::partition_point(patches_.begin(), patches_.end(), [&](const TPatch& p) {
    return p.fileAt + static_cast<std::int64_t>(p.bytes.size()) <= from;
  });
  for (; patch != patches_.end() && patch->fileAt < from + got; ++patch) {
    const std::int64_t lo = std::max(from, patch->fileAt);
    const std::int64_t hi =
        std::min(from + got, patch->fileAt + static_cast<std::int64_t>(patch->bytes.size()));
    std::memcpy(out + (lo - from), patch->bytes.data() + (lo - patch->fileAt),
                static_cast<std::size_t>(hi - lo));
  }
  return got;
}

bool TMp3View::HeaderAt(std::int64_t at, THeader& h) {
  const unsigned char* b = Bytes(at, 4);
  if (!b || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  h.version = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  h.rateIndex = (b[2] >> 2) & 3;
  // Reserved values; a free-format frame (bitrate index 0) does not tell its length.
  if (h.version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || h.rateIndex == 3 ||
      (b[3] & 3) == 2)
    return false;
  h.layer = 4 - layerBits;
  h.crc = (b[1] & 1) == 0;
  h.mono = (b[3] >> 6) == 3;
  const bool mpeg1 = h.version == 3;
  const int rate = kRates[h.rateIndex] >> (mpeg1 ? 0 : h.version == 2 ? 1 : 2);
  const int kbps = kBitrates[mpeg1 ? h.layer - 1 : h.layer == 1 ? 3 : 4][bitrateIndex];
  const int padding = (b[2] >> 1) & 1;
  if (h.layer == 1)
    h.bytes = (12000LL * kbps / rate + padding) * 4;
  else
    h.bytes = (h.layer == 3 && !mpeg1 ? 72000LL : 144000LL) * kbps / rate + padding;
  h.sideBytes = h.layer != 3 ? 0 : mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
  return true;
}

bool TMp3View::Matches(const THeader& h) const {
  // The decoder takes a change of rate or channels for a new stream and stops.
  return h.version == stream_.version && h.layer == stream_.layer && h.rateIndex == stream_.rateIndex &&
         h.mono == stream_.mono;
}

// The bytes of the good frame of this stream at at, else 0; first: a frame that starts the
// stream, which the others match.
std::int64_t TMp3View::FrameAt(std::int64_t at, bool first) {
  THeader h;
  if (!HeaderAt(at, h)) return 0;
  if (first) stream_ = h;
  return Matches(h) ? h.bytes : 0;
}

// Decides on the frame at scanAt_, which starts with a good header.
bool TMp3View::ScanStep() {
  if (scanned_) return false;
  THeader h;
  const std::int64_t at = scanAt_;
  if (!HeaderAt(at, h)) {  // the file was cut short under the view
    scanned_ = true;
    return false;
  }
  const std::int64_t next = at + h.bytes;
  THeader after;
  if (next >= audioEnd_) {  // the last frame, perhaps cut short
    KeepFrame(at, h, std::min(next, audioEnd_) - at);
    scanned_ = true;
    return true;
  }
  if (HeaderAt(next, after) && Matches(after)) {
    KeepFrame(at, h, h.bytes);
    scanAt_ = next;
    return true;
  }
  const std::int64_t from = TPieceMap::Resync(
      at + 1, audioEnd_, [this](std::int64_t a, bool) { return FrameAt(a, false); },
      [this](std::int64_t a, std::int64_t e) { return FrameCandidate(a, e); });
  if (from >= 0) {
    // Damage: the frame before it goes too, as its end may lie under the garbage.
    map_.SetDamaged();
    reservoir_ = 0;
    scanAt_ = from;
    return true;
  }
  // No sound after it: tags after the last frame, which the decoder skips, or damage to the
  // end, which the frame before it goes with; or damage longer than the search goes, where the
  // view ends as if it were.
  if (TagOrPadding(next))
    KeepFrame(at, h, h.bytes);
  else if (from == TPieceMap::kGaveUp)
    map_.SetCutOff();
  else
    map_.SetDamaged();
  scanned_ = true;
  return true;
}

// What may follow the last frame: a tag (APE, ID3v2, Lyrics3; an ID3v1 tag lies past audioEnd_)
// or zeros.
bool TMp3View::TagOrPadding(std::int64_t at) {
  for (const char* tag : {"APETAGEX", "ID3", "LYRICSBEGIN"}) {
    const auto n = static_cast<int>(std::strlen(tag));
    if (const unsigned char* b = Bytes(at, n); b && std::memcmp(b, tag, static_cast<std::size_t>(n)) == 0)
      return true;
  }
  return Padding(at, audioEnd_);
}

void TMp3View::KeepFrame(std::int64_t at, const THeader& h, std::int64_t bytes) {
  const std::int64_t side = at + 4 + (h.crc ? 2 : 0);
  if (h.layer == 3 && reservoir_ < kReservoirBytes && bytes >= side - at + h.sideBytes) {
    const unsigned char* s = Bytes(side, 2);
    const int back = !s ? 0 : h.version == 3 ? (s[0] << 1 | s[1] >> 7) : s[0];
    if (back > reservoir_) {
      // Its data began before the damage: all-zero side information decodes as silence.
      TPatch patch{side, std::vector<unsigned char>(static_cast<std::size_t>(h.sideBytes), 0)};
      if (h.crc) {
        unsigned crc = 0xFFFF;
        if (const unsigned char* b = Bytes(at, 4)) {
          Crc(b[2], crc);
          Crc(b[3], crc);
        }
        for (int i = 0; i < h.sideBytes; ++i) Crc(0, crc);
        patch.fileAt = at + 4;
        patch.bytes.insert(patch.bytes.begin(),
                           {static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)});
      }
      patches_.push_back(std::move(patch));
    }
    reservoir_ += std::max<std::int64_t>(h.bytes - (side - at) - h.sideBytes, 0);
  }
  map_.Keep(at, bytes);
}

}  // namespace qv
