#pragma once
// What the sync tests listen with: the steps a song told, with their due times.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "sync/sync_leader.h"

namespace qvtest {

struct Steps : qv::ISongListener {
  std::mutex m;
  std::vector<std::pair<std::int64_t, std::int64_t>> heard;  // song step, due
  void SongStarted(std::int64_t, std::int64_t, bool) override {}
  void SongStep(std::int64_t s, std::int64_t at) override {
    std::lock_guard l(m);
    heard.emplace_back(s, at);
  }
  void SongStopped(bool) override {}
  void SongTempo(double) override {}
  std::vector<std::pair<std::int64_t, std::int64_t>> Take() {
    std::lock_guard l(m);
    return std::exchange(heard, {});
  }
};

}  // namespace qvtest
