#pragma once
// A leader's wishes done at once, as the window would: the transport's part of them on the step
// timer, each logged.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sequencer/io/sequencer_clock.h"
#include "sync/sync_leader.h"

namespace qvtest {

struct ClockFollower : qv::ISongFollower {
  qv::TSequencerClock& clock;
  std::mutex m;
  std::vector<std::string> log;
  explicit ClockFollower(qv::TSequencerClock& c) : clock(c) {}
  void Add(const std::string& s) {
    std::lock_guard l(m);
    log.push_back(s);
  }
  void LeaderStart(std::int64_t step, std::int64_t at) override {
    Add("start " + std::to_string(step));
    clock.Sequencer().Locate(step);
    clock.Start();
    if (at > 0) clock.LeaderStep(at);
  }
  void LeaderStop(bool keep) override {
    Add(keep ? "hold" : "stop");
    clock.Pause();
  }
  void LeaderLocate(std::int64_t step) override { Add("locate " + std::to_string(step)); }
  void LeaderTempo(double) override {}
  void LeaderStep(std::int64_t at) override { clock.LeaderStep(at); }
  void LeaderNews(const std::string& text) override { Add(text); }
};

}  // namespace qvtest
