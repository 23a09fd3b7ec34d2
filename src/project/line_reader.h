#pragma once
// Reading values out of a project line image by line number; shared by the loader and the
// track import. The first malformed number is remembered and the reading goes on, so the
// caller refuses the whole file before anything of the song changes.
#include <algorithm>
#include <string>

#include "project/project_error.h"
#include "project/project_layout.h"
#include "song/song_types.h"

namespace qv {

class TLineReader {
 public:
  explicit TLineReader(const TProjLines& lines) : lines_(lines) {}

  const std::string& Text(int line) const { return lines_[static_cast<std::size_t>(line)]; }
  bool Flag(int line) const { return Text(line) == "1"; }
  // A number, clamped to [lo, hi]; a malformed one records the error and gives lo.
  int Int(int line, int lo, int hi) {
    const auto value = ParseInt(Text(line));
    if (!value) {
      Fail(line);
      return lo;
    }
    return std::clamp(*value, lo, hi);
  }
  // A colour, taken unchanged.
  TColor Colour(int line) {
    const auto value = ParseInt(Text(line));
    if (!value) Fail(line);
    return static_cast<TColor>(value.value_or(0));
  }
  // A line the loader does not read: a malformed value gives the fallback.
  int Lenient(int line, int fallback) const { return ParseInt(Text(line)).value_or(fallback); }

  bool Failed() const { return bool(error_); }
  // NotAnInteger with the first malformed line's text.
  const TProjectError& Error() const { return error_; }

 private:
  void Fail(int line) {
    if (error_) return;
    error_.Code = EProjectError::NotAnInteger;
    error_.Text = Text(line);
  }
  const TProjLines& lines_;
  TProjectError error_;
};

// Line 0 and the count: the only marker the format has.
inline bool HasProjShape(const TProjLines& lines) {
  return lines.size() == static_cast<std::size_t>(kProjLineCount) && IsProjMagic(lines[0]);
}

// Solo and mute of track 0..12 as the buttons hold them.
bool& SoloOf(TProject& song, int track);
bool& MuteOf(TProject& song, int track);

// A solo or mute line applied by the toggle rule: nothing when the button agrees; otherwise
// the button changes, on tracks 1-12 pressing one releases its partner, and a solo button that
// ends down makes its track the only soloed one.
void ApplySoloLine(TProject& song, int track, bool on);
void ApplyMuteLine(TProject& song, int track, bool on);

// A note cell from its three lines: a Note cell whose caption is no note 12..128 becomes an
// Empty cell of its track.
TCell ReadNoteCell(TLineReader& in, int line, int track);

// The settings block of note track t (1-4) or beat track t (5-12), in line order.
void ReadNoteBlock(TLineReader& in, TProject& song, int t);
void ReadBeatBlock(TLineReader& in, TProject& song, int t);

}  // namespace qv
