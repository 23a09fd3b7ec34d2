/*
 * Turns a play position in frames into beats and bars, and writes them as one event into the
 * buffer of a plug-in's atom input. The writer asks the host's map for its ids once, in the
 * constructor, so Write only lays out data with ids already known. Its forge is state that calls
 * to Write share and point at a new buffer each time, so calls on one writer must not overlap.
 */
#include "effects/io/lv2_time.h"

#include <lv2/time/time.h>

#include <cmath>

namespace qv {

TLv2TimePoint Lv2TimePoint(const TFxTransport& transport, uint64_t frame, double sampleRate) {
  TLv2TimePoint at;
  at.Frame = static_cast<int64_t>(frame);
  at.Speed = transport.Playing ? 1.f : 0.f;
  at.BeatsPerMinute = static_cast<float>(transport.Bpm);
  // At 48000 Hz and 120 BPM, frame 144000 is 3 seconds, so beat 6, which gives bar 1 and bar beat
  // 2, both counted from 0. A rate of 0 gives beat 0 instead of a division by zero.
  at.Beat = sampleRate > 0 ? static_cast<double>(frame) / sampleRate * transport.Bpm / 60.0 : 0;
  at.Bar = static_cast<int64_t>(std::floor(at.Beat / kLv2BeatsPerBar));
  at.BarBeat = static_cast<float>(at.Beat - static_cast<double>(at.Bar) * kLv2BeatsPerBar);
  return at;
}

TLv2TimeWriter::TLv2TimeWriter(LV2_URID_Map* map) {
  lv2_atom_forge_init(&forge_, map);
  const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
  position_ = id(LV2_TIME__Position);
  frame_ = id(LV2_TIME__frame);
  speed_ = id(LV2_TIME__speed);
  bar_ = id(LV2_TIME__bar);
  barBeat_ = id(LV2_TIME__barBeat);
  beat_ = id(LV2_TIME__beat);
  beatUnit_ = id(LV2_TIME__beatUnit);
  beatsPerBar_ = id(LV2_TIME__beatsPerBar);
  bpm_ = id(LV2_TIME__beatsPerMinute);
}

bool TLv2TimeWriter::Write(void* buffer, uint32_t bytes, const TLv2TimePoint& at) {
  lv2_atom_forge_set_buffer(&forge_, static_cast<uint8_t*>(buffer), bytes);
  LV2_Atom_Forge_Frame sequence, object;
  if (!lv2_atom_forge_sequence_head(&forge_, &sequence, 0)) return false;
  lv2_atom_forge_frame_time(&forge_, 0);
  lv2_atom_forge_object(&forge_, &object, 0, position_);
  lv2_atom_forge_key(&forge_, frame_);
  lv2_atom_forge_long(&forge_, at.Frame);
  lv2_atom_forge_key(&forge_, speed_);
  lv2_atom_forge_float(&forge_, at.Speed);
  lv2_atom_forge_key(&forge_, bar_);
  lv2_atom_forge_long(&forge_, at.Bar);
  lv2_atom_forge_key(&forge_, barBeat_);
  lv2_atom_forge_float(&forge_, at.BarBeat);
  lv2_atom_forge_key(&forge_, beat_);
  lv2_atom_forge_double(&forge_, at.Beat);
  lv2_atom_forge_key(&forge_, beatUnit_);
  lv2_atom_forge_int(&forge_, kLv2BeatUnit);
  lv2_atom_forge_key(&forge_, beatsPerBar_);
  lv2_atom_forge_float(&forge_, static_cast<float>(kLv2BeatsPerBar));
  lv2_atom_forge_key(&forge_, bpm_);
  // The room left only shrinks, so when an earlier part did not fit, this last value does not
  // either: its result answers for the whole object.
  const bool fits = lv2_atom_forge_float(&forge_, at.BeatsPerMinute) != 0;
  lv2_atom_forge_pop(&forge_, &object);
  lv2_atom_forge_pop(&forge_, &sequence);
  return fits;
}

}  // namespace qv
