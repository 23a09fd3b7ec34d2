#pragma once
// The transport's steps on track 0: each acts on both players; the one without a file ignores it.
#include "audio/io/track0_chain.h"

namespace qv {

inline constexpr int kTrack0Players[] = {TTrack0Chain::kDsPlayer, TTrack0Chain::kOggPlayer};

inline void Track0Pause(TTrack0Chain& chain) {
  for (int p : kTrack0Players) chain.Player(p).Pause();
}

inline void Track0Silence(TTrack0Chain& chain) {
  for (int p : kTrack0Players) chain.Player(p).Stop();
  chain.Flush();
}

inline void Track0DisableSwitches(TTrack0Chain& chain) {
  for (int p : kTrack0Players) chain.SetSwitch(p, false);
}

inline void Track0Rewind(TTrack0Chain& chain) {
  for (int p : kTrack0Players) chain.Player(p).Seek(0);
}

}  // namespace qv
