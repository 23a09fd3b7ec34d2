#pragma once
// A leader's wishes done at once, as the window would: the transport's part of them on the step
// timer, each logged; the window's transport for the hub; and a leader's clock played into a
// clock in at its times.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/io/midi_clock_in.h"
#include "sync/io/sync_hub.h"
#include "sync/midi_clock.h"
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

// The window's transport over a step timer, as the sync host is.
struct ClockTransport : qv::ISyncTransport {
  qv::TSequencerClock& clock;
  std::mutex m;
  bool playing = false, paused = false;
  explicit ClockTransport(qv::TSequencerClock& c) : clock(c) {}
  void Play() override {
    set(true, false);
    clock.Start();
  }
  void Pause() override {
    set(false, true);
    clock.Pause();
  }
  void Stop() override {
    set(false, false);
    clock.Stop();
  }
  bool Playing() const override { return playing; }
  bool Paused() const override { return paused; }
  void Locate(std::int64_t s) override { clock.Sequencer().Locate(s); }
  void FollowTempo(double) override {}
  void LeaderSteps(bool on) override { clock.SetLeaderSteps(on); }
  void Step(std::int64_t at) override { clock.LeaderStep(at); }
  void ShowNews(const std::string&) override {}
  void set(bool p, bool q) {
    std::lock_guard l(m);
    playing = p, paused = q;
  }
};

// Start and `steps` steps' clocks (and the first of the next) at bpm, each heard at its time.
inline void PlayClocks(qv::TMidiClockIn& in, int steps, double bpm) {
  const std::int64_t gap = std::llround(60e9 / (bpm * qv::kClocksPerBeat));
  const std::int64_t first = qv::SteadyNowNs() + 2'000'000;
  in.Heard(qv::kMidiStart, 0, 0, first - 1'000'000);
  for (int k = 0; k <= steps * qv::kClocksPerStep; ++k) {
    const std::int64_t at = first + k * gap;
    qv::SleepUntilNs(at);
    in.Heard(qv::kMidiClock, 0, 0, at);
  }
}

}  // namespace qvtest
