/*
 * Brings each beat track's player in line with the song, touching only those whose file name
 * differs.
 */
#include "audio/io/beat_sampler.h"

namespace qv {

std::vector<TSampleFileError> TEngineBeatSampler::Sync(const TProject& song) {
  std::vector<TSampleFileError> errors;
  for (int t = 5; t <= kTracks; ++t) {
    TSamplePlayer& player = engine_.Player(t - 5);
    const std::string& wanted = song.Beat(t).WavFile;
    if (wanted == player.FileName()) continue;
    if (wanted.empty()) {
      player.Unload();
      continue;
    }
    // A failure is only collected, so the tracks after it still load.
    if (TSampleFileError error = player.Load(wanted)) errors.push_back(std::move(error));
  }
  return errors;
}

}  // namespace qv
