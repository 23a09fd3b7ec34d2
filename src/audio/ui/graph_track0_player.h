#pragma once
// The player seam the lyrics side reads of track 0, over the audio graph. Any thread reads it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "audio/track0_player.h"

namespace qv {

// ITrack0Player over the graph: the player that holds the file answers. Its position is the
// one heard: behind the player by the delay that keeps track 0 with a loaded effect.
class TGraphTrack0Player final : public ITrack0Player {
 public:
  explicit TGraphTrack0Player(TAudioEngine& graph) : graph_(graph), chain_(graph.Track0()) {}
  bool IsOpen() const override { return Holder() != nullptr; }
  std::string FileName() const override {
    const TFilePlayer* p = Holder();
    return p ? p->File()->Path() : std::string();
  }
  std::int64_t PositionFrames() const override {
    const TFilePlayer* p = Holder();
    if (!p) return 0;
    const std::int64_t played = p->PositionFrames();
    const unsigned delay = graph_.LatencyCompensation();
    if (delay == 0 || played == 0) return played;
    const TAudioStream& file = *p->File();
    const double perOutputFrame = file.Rate() > 0 ? file.FileRate() / file.Rate() : 1.0;
    return std::max<std::int64_t>(0, played - std::llround(delay * perOutputFrame));
  }
  std::int64_t LengthFrames() const override {
    const TFilePlayer* p = Holder();
    return p ? p->LengthFrames() : 0;
  }
  bool LengthKnown() const override {
    const TFilePlayer* p = Holder();
    return !p || p->LengthKnown();
  }
  // The open file's stream (null: none).
  TAudioStream* Stream() const {
    const TFilePlayer* p = Holder();
    return p ? p->File().get() : nullptr;
  }

 private:
  const TFilePlayer* Holder() const {
    for (int i : {TTrack0Chain::kDsPlayer, TTrack0Chain::kOggPlayer})
      if (chain_.Player(i).HoldsFile()) return &chain_.Player(i);
    return nullptr;
  }
  TAudioEngine& graph_;
  TTrack0Chain& chain_;
};

}  // namespace qv
