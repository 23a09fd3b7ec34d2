#pragma once
// The window's side of sync: the hub (sync/io/sync_hub.h) over the transport part, made from
// the properties' sync choices and made anew when Properties' OK changes them.
#include <memory>

#include "sync/io/sync_hub.h"

namespace qv {

class TFormMain;

class TSyncHost : public ISyncTransport {
 public:
  explicit TSyncHost(TFormMain& form);
  ~TSyncHost() override;
  // The choices applied: the followers made for them, the song's news told to them.
  void Apply(const TSyncSettings& settings);
  TSyncHub& Hub() { return hub_; }

  void Play() override;
  void Pause() override;
  void Stop() override;
  bool Playing() const override;
  bool Paused() const override;
  void Locate(std::int64_t songStep) override;
  void FollowTempo(double bpm) override;
  void LeaderSteps(bool on) override;
  void Step(std::int64_t atNs) override;
  void ShowNews(const std::string& text) override;

 private:
  TFormMain& f_;
  TSyncHub hub_;
  bool listening_ = false;
  bool leaderPlays_ = false;  // the hub's own Play, which no leader takes
};

}  // namespace qv
