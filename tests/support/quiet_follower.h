#pragma once
// A song that hears a leader's wishes and does nothing with them.
#include <cstdint>
#include <string>

#include "sync/sync_leader.h"

namespace qvtest {

class QuietFollower : public qv::ISongFollower {
 public:
  void LeaderStart(std::int64_t, std::int64_t) override {}
  void LeaderStop(bool) override {}
  void LeaderLocate(std::int64_t) override {}
  void LeaderTempo(double) override {}
  void LeaderStep(std::int64_t) override {}
  void LeaderNews(const std::string&) override {}
};

}  // namespace qvtest
