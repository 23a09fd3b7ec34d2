// The audio engine's moves between its states: the ones its threads make are taken, any other is
// refused. (The roads that reach each state on a real stream: engine_switch_test.cpp.)
#include <gtest/gtest.h>

#include "audio/io/engine_state.h"
#include "state_table.h"

namespace {

using S = qv::EEngineState;

TEST(EngineState, OnlyTheEnginesMovesAreTaken) {
  qvtest::ExpectMoves<qv::TEngineState>(
      {S::Stopped, S::Opening, S::Filling, S::Flowing, S::Resting},
      {
          {S::Stopped, S::Opening},  // a start
          {S::Opening, S::Stopped},  // the open failed
          {S::Opening, S::Filling},  // opened; started
          {S::Filling, S::Flowing},  // the server plays it
          {S::Filling, S::Resting},  // silence (before it played)
          {S::Flowing, S::Resting},  // silence
          {S::Resting, S::Filling},  // woken
          {S::Filling, S::Stopped},  // Stop, or the server did not start it
          {S::Flowing, S::Stopped},
          {S::Resting, S::Stopped},
      },
      qv::EngineStateName);
}

TEST(EngineState, BlocksRunOnlyWhileTheStreamRunsAwake) {
  const struct {
    S state;
    bool runs, blocks;
  } cases[] = {{S::Stopped, false, false},
               {S::Opening, false, false},
               {S::Filling, true, true},
               {S::Flowing, true, true},
               {S::Resting, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(qv::StreamRuns(c.state), c.runs) << qv::EngineStateName(c.state);
    EXPECT_EQ(qv::BlocksMayRun(c.state), c.blocks) << qv::EngineStateName(c.state);
  }
}

}  // namespace
