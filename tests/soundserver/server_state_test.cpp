// The sound server's moves between its states as the watch sees it: the ones the watch makes are
// taken, any other is refused. (The roads that reach each state: server_watch_test.cpp.)
#include <gtest/gtest.h>

#include "soundserver/io/server_state.h"
#include "state_table.h"

namespace {

using S = qv::EServerState;

TEST(ServerState, OnlyTheWatchsMovesAreTaken) {
  qvtest::ExpectMoves<qv::TServerState>(
      {S::Unknown, S::Connected, S::Stalled, S::Away},
      {
          {S::Unknown, S::Connected},  // the first answer
          {S::Unknown, S::Stalled},    // a server that took the connection and never answered
          {S::Connected, S::Stalled},  // no answer for two seconds
          {S::Stalled, S::Connected},  // it answers again
          {S::Connected, S::Away},     // the connection ended
          {S::Stalled, S::Away},       // it ended while the server stood still
          {S::Away, S::Connected},     // back
          {S::Away, S::Stalled},       // back, but not answering
          {S::Connected, S::Unknown},  // the watch ends
          {S::Stalled, S::Unknown},
          {S::Away, S::Unknown},
      },
      qv::ServerStateName);
}

TEST(ServerState, OnlyAStalledOrGoneServerIsAway) {
  const struct {
    S state;
    bool away;
  } cases[] = {{S::Unknown, false}, {S::Connected, false}, {S::Stalled, true}, {S::Away, true}};
  for (const auto& c : cases) EXPECT_EQ(qv::ServerAway(c.state), c.away) << qv::ServerStateName(c.state);
}

}  // namespace
