/*
 * Computes the song's volumes and equaliser coefficients, sets them in the given graph and returns
 * the same values to the caller.
 */
#include "audio/io/song_mix.h"

#include "audio/io/audio_engine.h"
#include "audio/mixer_rules.h"
#include "song/song_types.h"

namespace qv {

TTrackVolumes ApplySongGains(TAudioEngine& graph, const TProject& song) {
  const TTrackVolumes v = ComputeVolumes(song);
  for (int input = 0; input < 2; ++input) graph.Track0().SetGain(input, static_cast<float>(v.Tr0));
  // Coef is indexed by track number, players from 0: track 5 sets player 0.
  for (int t = 5; t <= kTracks; ++t) graph.Player(t - 5).SetVolume(v.Coef[t]);
  return v;
}

std::array<double, kEqBands> ApplySongEqualiser(TAudioEngine& graph, const TProject& song, double rate) {
  const std::array<double, kEqBands> c = EqCoefficients(song.EqPos);
  graph.Track0().Equaliser().SetCoefficients(c, rate);
  return c;
}

}  // namespace qv
