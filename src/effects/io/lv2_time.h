#pragma once
// The song's transport as an LV2 plug-in reads it: a time:Position object at the start of an
// atom input's sequence, in 4/4 (a box of 16 steps is a bar, four steps a beat).
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>

#include "effects/io/fx_link.h"

namespace qv {

// Where the song stands, in the time ontology's terms.
struct TLv2TimePoint {
  int64_t Frame = 0;
  float Speed = 0;
  int64_t Bar = 0;
  float BarBeat = 0;
  double Beat = 0;
  float BeatsPerMinute = 0;
};
inline constexpr int kLv2BeatsPerBar = 4;
inline constexpr int kLv2BeatUnit = 4;
TLv2TimePoint Lv2TimePoint(const TFxTransport& transport, uint64_t frame, double sampleRate);

// Threads: helper's main (made), helper's audio (Write)
class TLv2TimeWriter {
 public:
  explicit TLv2TimeWriter(LV2_URID_Map* map);
  // Writes a sequence holding one time:Position event at frame 0 into an atom input's buffer of
  // bytes (its atom header first); false when it does not fit.
  bool Write(void* buffer, uint32_t bytes, const TLv2TimePoint& at);

 private:
  LV2_Atom_Forge forge_;
  LV2_URID position_, frame_, speed_, bar_, barBeat_, beat_, beatUnit_, beatsPerBar_, bpm_;
};

}  // namespace qv
