#pragma once
// The beat tracks' samples in the audio engine: track 5..12 plays on player track - 5.
#include "audio/io/audio_engine.h"
#include "sequencer/seq_interfaces.h"
#include "song/song_types.h"

namespace qv {

class TEngineBeatSampler : public IBeatSampler {
public:
  explicit TEngineBeatSampler(TAudioEngine& engine) : engine_(engine) {}
  // Threads: GUI
  // Loads what the song names and unloads what it no longer does. A file that
  // cannot be read leaves its track silent (the drum note plays instead); why is returned for
  // the window to show.
  std::vector<TSampleFileError> Sync(const TProject& song);
  void Start(int track) override { engine_.Player(track - 5).Start(); }
  void Stop(int track) override { engine_.Player(track - 5).Stop(); }

private:
  TAudioEngine& engine_;
};

}  // namespace qv
