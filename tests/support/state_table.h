#pragma once
// Checks a state's table of moves against the moves a test names: from every state to every
// other, a named move is taken and any other is refused with the state left as it was; staying
// in a state is always accepted.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

template <typename Cell>
using StateOf = decltype(std::declval<const Cell&>().Now());

template <typename Cell, typename NameOf>
void ExpectMoves(const std::vector<StateOf<Cell>>& states,
                 const std::set<std::pair<StateOf<Cell>, StateOf<Cell>>>& legal, NameOf name) {
  using E = StateOf<Cell>;
  for (const E from : states)
    for (const E to : states) {
      const std::string row = std::string(name(from)) + " -> " + name(to);
      Cell cell{from};
      const bool allowed = from == to || legal.count({from, to}) > 0;
      E was = to;
      EXPECT_EQ(cell.Become(to, &was), allowed) << row;
      EXPECT_EQ(was, from) << row;
      EXPECT_EQ(cell.Now(), allowed ? to : from) << row;
      if (from == to) continue;
      // A move from a named state is taken only from that state.
      Cell elsewhere{to};
      EXPECT_FALSE(elsewhere.Move(from, to)) << row << " taken from " << name(to);
      Cell at{from};
      EXPECT_EQ(at.Move(from, to), allowed) << row;
    }
}

}  // namespace qvtest
