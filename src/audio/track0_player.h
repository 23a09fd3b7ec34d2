#pragma once
// What the lyrics side reads of the opened audio file (track 0): its name and the exact
// position of its player, in frames of the file.
#include <cstdint>
#include <string>

namespace qv {

class ITrack0Player {
 public:
  virtual ~ITrack0Player() = default;
  virtual bool IsOpen() const = 0;
  virtual std::string FileName() const = 0;  // empty when no file is open
  // Threads: any
  // Frames of the file played so far (exact, kept across Pause).
  virtual std::int64_t PositionFrames() const = 0;
  virtual std::int64_t LengthFrames() const = 0;  // the file's frame count (0 while counted)
  // False while the file's frames are still being counted.
  virtual bool LengthKnown() const { return true; }
};

}  // namespace qv
