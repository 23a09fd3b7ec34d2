#include "export/channel_load.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/event_source.h"
#include "sequencer/voices.h"

namespace qv {

namespace {

// A note's voices ring on after its end (the instruments' release); a drum's only briefly.
constexpr double kReleaseS = 0.5;
constexpr double kDrumS = 0.1;

}  // namespace

TNoteLoads ExportNoteLoads(const TProject& song) {
  TNoteLoads load{};
  // [channel][key]: when the sounding note began, in microseconds; -1: none sounds.
  std::array<std::array<std::int64_t, 128>, 16> since;
  for (auto& keys : since) keys.fill(-1);
  const auto end = [&](int channel, int key, std::int64_t atUs) {
    std::int64_t& began = since[channel][key];
    if (began < 0) return;
    // General MIDI's percussion rings its own length, whenever its note ends.
    load[channel][key] += channel == kDrumChannel - 1 ? kDrumS : static_cast<double>(atUs - began) * 1e-6 + kReleaseS;
    began = -1;
  };
  TExportEventSource source(song);
  std::vector<TExportEvent> events;
  for (bool more = true; more;) {
    events.clear();
    more = source.Pull(source.EndUs() + 1, events);
    for (const TExportEvent& e : events) {
      if (e.Kind != TExportEventKind::Midi || e.Length < 2) continue;
      const int channel = e.Bytes[0] & 0x0F;
      const int status = e.Bytes[0] & 0xF0;
      const int key = e.Bytes[1] & 0x7F;
      const bool on = status == 0x90 && e.Length > 2 && e.Bytes[2] != 0;
      if (on || status == 0x80 || status == 0x90) end(channel, key, e.TimeUs);
      if (on) since[channel][key] = e.TimeUs;
      if (status == 0xB0 && (key == 120 || key == 123))  // all sound off, all notes off
        for (int k = 0; k < 128; ++k) end(channel, k, e.TimeUs);
    }
  }
  for (int channel = 0; channel < 16; ++channel)
    for (int key = 0; key < 128; ++key) end(channel, key, source.EndUs());
  return load;
}

}  // namespace qv
