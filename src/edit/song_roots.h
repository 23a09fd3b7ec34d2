#pragma once
// Root rules of the song-level Create buttons, in root-list indices (0..96).

namespace qv {

// The second melody voice keeps its root when it equals the melody's or lies one octave
// below it, and takes the melody's root otherwise.
inline int SecondVoiceRoot(int melodyRoot, int root2) {
  return (root2 == melodyRoot || root2 == melodyRoot - 12) ? root2 : melodyRoot;
}

}  // namespace qv
