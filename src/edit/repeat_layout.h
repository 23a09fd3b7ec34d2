#pragma once
// The repeat layouts ("Sequence" 1..5): which boxes a track generates and which box copies
// then make the repeats.
#include <array>
#include <span>

namespace qv {

struct TBoxPair {
  int From;
  int To;
  bool operator==(const TBoxPair&) const = default;
};

// The only box pairs that any layout, whole cast or half cast copies.
inline constexpr std::array<TBoxPair, 14> kBoxCopyPairs{{{1, 2},
                                                         {1, 3},
                                                         {1, 4},
                                                         {1, 5},
                                                         {1, 6},
                                                         {1, 7},
                                                         {1, 8},
                                                         {2, 4},
                                                         {2, 5},
                                                         {2, 6},
                                                         {2, 8},
                                                         {3, 6},
                                                         {3, 7},
                                                         {4, 8}}};

inline bool IsValidSequence(int sequence) { return sequence >= 1 && sequence <= 5; }

// Boxes 1..N are generated: 1, 2, 3, 4 or 8 for layouts 1..5; 0 for anything else.
int GeneratedBoxes(int sequence);

// The copies that follow the generated boxes, in order; empty for layout 5 and invalid values.
std::span<const TBoxPair> LayoutCopies(int sequence);

}  // namespace qv
