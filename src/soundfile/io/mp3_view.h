#pragma once
// An MP3 file as its decoder reads it: the ID3v2 tag, then the MPEG frames in order, with every
// stretch that holds no frame cut out: garbage written into the file or over its frames. mpg123
// gives up on such a stretch after 1 kB; here it never meets one, so the sound goes on at the next
// good frame. A frame is kept when the header after it is good too; past damage, only where three
// frames in a row are good, so garbage that looks like a header now and then is never taken.
// Garbage before the first frames and after the last (where no tag is) is damage as well.
// Damage longer than the search goes (TPieceMap's bound) ends the view there, which its readers
// tell; with no frames within that reach of the start, a file the decoder cannot read either
// is refused as damaged.
// The frames next to the damage are lost with it: the one before, whose end may be overwritten,
// and, in Layer III, the first ones after it whose data began in the frames before (their bit
// reservoir) are kept but made silent, since they would decode as noise.
//
// The file is scanned as far as the decoder reads, never further: an hour-long file opens as
// fast as before. Every reader of the file (the player, its spare, the count) reads one view, on
// one thread; a byte of the view never changes once it was read, so the frames, the count and
// the seeks are the same for all of them and on every run.
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "song/regular_file.h"
#include "soundfile/io/file_window.h"
#include "soundfile/piece_map.h"

namespace qv {

// Threads: any; one object on one thread at a time
class TMp3View {
 public:
  // Garbage before the first frames (before or after an ID3v2 tag) is damage cut out too; a
  // file in which no frames follow one another is passed on as it is.
  explicit TMp3View(TRegularFile file);

  // The file's size, which the decoder is told: all views of a file tell the same, so they
  // estimate alike. The view ends sooner where damage was cut out.
  std::int64_t Size() const { return told_; }
  // Up to n bytes from the view's offset at: how many, 0 at its end, -1 on a read error.
  long Read(std::int64_t at, unsigned char* out, long n);
  // The file's own bytes from offset at: the decoder looks for an ID3v1 tag at the end. Past
  // the file's end, up to the size told, zeros.
  long ReadEnd(std::int64_t at, unsigned char* out, long n) const;
  // Stretches between good frames were cut out: the sound skips there.
  bool Damaged() const { return map_.Damaged(); }
  // Damage ran on past the search's bound: the view ends there.
  bool CutOff() const { return map_.CutOff(); }
  // No frames within the search's bound from the start: the view is the file as it is, and
  // where the decoder does not know it either, it is refused as damaged.
  bool NoSoundInReach() const { return noSoundInReach_; }

  // libsndfile's calls on a TMp3Cursor.
  static SF_VIRTUAL_IO& Io();

 private:
  struct THeader {
    int version = 0;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = 0;    // 1..3
    int rateIndex = 0;
    bool mono = false;
    bool crc = false;
    std::int64_t bytes = 0;  // the whole frame
    int sideBytes = 0;       // Layer III side information
  };
  struct TPatch {  // bytes the view gives in place of the file's
    std::int64_t fileAt;
    std::vector<unsigned char> bytes;
  };

  bool HeaderAt(std::int64_t at, THeader& h);
  bool Matches(const THeader& h) const;
  std::int64_t FrameAt(std::int64_t at, bool first);
  bool OtherFormat();
  bool InfoFrame(std::int64_t at);
  bool Padding(std::int64_t from, std::int64_t to);
  bool TagOrPadding(std::int64_t at);
  bool ScanStep();
  void KeepFrame(std::int64_t at, const THeader& h, std::int64_t bytes);
  const unsigned char* Bytes(std::int64_t at, int n) { return bytes_.Bytes(at, n); }
  // The first offset from at on, before end, where a frame may start (its header's first byte).
  std::int64_t FrameCandidate(std::int64_t at, std::int64_t end) { return bytes_.Find(at, end, 0xFF); }
  long ReadRaw(std::int64_t at, unsigned char* out, long n) const { return bytes_.ReadRaw(at, out, n); }
  long ReadPatched(std::int64_t from, unsigned char* out, long n) const;

  TRegularFile file_;
  std::int64_t size_ = 0;
  std::int64_t told_ = 0;  // the size the decoder is told
  TFileWindow bytes_;
  std::int64_t audioEnd_ = 0;  // before an ID3v1 tag
  THeader stream_;             // the first frame's: every frame kept matches it
  TPieceMap map_;
  std::vector<TPatch> patches_;
  std::int64_t scanAt_ = 0;  // the file's next byte to decide on
  bool scanned_ = false;
  bool noSoundInReach_ = false;
  std::int64_t reservoir_ = 0;  // main data bytes since the last damage, up to what a frame reaches back
};

// One reader's place in the view. A seek from the end reads the file's own end, so looking for
// the tag there does not scan the whole file at its open.
struct TMp3Cursor {
  std::shared_ptr<TMp3View> view;
  std::int64_t at = 0;
  bool raw = false;
};

}  // namespace qv
