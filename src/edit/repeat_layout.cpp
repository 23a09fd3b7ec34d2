/*
 * Holds the repeat layouts as constant tables: the first boxes are generated, and the pairs copy
 * them over the rest of the eight.
 */
#include "edit/repeat_layout.h"

namespace qv {

namespace {

constexpr TBoxPair kSeq1[] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}};
constexpr TBoxPair kSeq2[] = {{1, 3}, {2, 4}, {1, 5}, {2, 6}, {1, 7}, {2, 8}};
// Three boxes do not divide eight: 1-3 fill 4-6, then only 1 and 2 fit into 7 and 8.
constexpr TBoxPair kSeq3[] = {{1, 4}, {2, 5}, {3, 6}, {1, 7}, {2, 8}};
constexpr TBoxPair kSeq4[] = {{1, 5}, {2, 6}, {3, 7}, {4, 8}};

}  // namespace

int GeneratedBoxes(int sequence) {
  static constexpr int kBoxesBySeq[] = {1, 2, 3, 4, 8};
  return IsValidSequence(sequence) ? kBoxesBySeq[sequence - 1] : 0;
}

// The spans view static tables, so they stay valid after the call.
std::span<const TBoxPair> LayoutCopies(int sequence) {
  switch (sequence) {
    case 1:
      return kSeq1;
    case 2:
      return kSeq2;
    case 3:
      return kSeq3;
    case 4:
      return kSeq4;
    default:
      return {};
  }
}

}  // namespace qv
