#include "audio/io/track0_chain.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv {

TTrack0Chain::TTrack0Chain(TAudioHandoff& handoff) : handoff_(handoff), ds_(handoff), ogg_(handoff) {
  for (auto& g : gains_) g.store(0.8f);
  Prepare(512, sampleRate_);
}

void TTrack0Chain::Prepare(unsigned maxFrames, double sampleRate) {
  maxFrames_ = std::max(maxFrames, 16u);
  sampleRate_ = sampleRate;
  for (auto* v : {&l_, &r_, &pl_, &pr_, &el_, &er_, &dl_, &dr_}) v->assign(maxFrames_, 0.0f);
  eq_.SetCoefficients(eq_.Coefficients(), sampleRate_);
}

bool TTrack0Chain::SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) {
  if (mode != EInsertMode::Effect) host.reset();
  if (mode == EInsertMode::Effect && (!host || !host->Prepare(sampleRate_, maxFrames_))) return false;
  host_.store(host.get());
  mode_.store(static_cast<int>(mode));
  std::shared_ptr<IEffectHost> old = std::exchange(hostOwner_, std::move(host));
  handoff_.Retire(std::move(old));
  return true;
}

void TTrack0Chain::SetDryDelay(unsigned frames) {
  dryDelay_.SetDelay(frames);
  const auto mode = static_cast<EInsertMode>(mode_.load());
  IEffectHost* host = host_.load();
  wetGain_ = mode == EInsertMode::Effect && host && !host->Failed() ? 1.0f : 0.0f;
}

// The effect's output into el_ and er_. A block it returned that was refused leaves nothing of
// itself behind in the equaliser or the meters.
void TTrack0Chain::RunEffect(IEffectHost& host, int frames) {
  const float* in[2] = {l_.data(), r_.data()};
  float* out[2] = {el_.data(), er_.data()};
  host.Process(in, out, static_cast<unsigned>(frames));
  if (host.TakeCaughtBlock()) {
    eq_.Reset();
    meter_.Clear();
  }
}

// The effect's output and the dry signal delayed alike, crossfaded over about 10 ms whenever
// the effect comes in, goes out or is lost. A failed proxy still passes its input on, one block
// late, which matches the delay while the crossfade runs.
void TTrack0Chain::MixCompensated(IEffectHost* host, bool wanted, int frames) {
  const auto bytes = sizeof(float) * static_cast<std::size_t>(frames);
  std::memcpy(dl_.data(), l_.data(), bytes);
  std::memcpy(dr_.data(), r_.data(), bytes);
  dryDelay_.Process(dl_.data(), dr_.data(), frames);
  if (host) {
    RunEffect(*host, frames);
  } else {
    std::memcpy(el_.data(), dl_.data(), bytes);
    std::memcpy(er_.data(), dr_.data(), bytes);
  }
  const float target = wanted ? 1.0f : 0.0f;
  const float step = static_cast<float>(100.0 / sampleRate_);
  for (int i = 0; i < frames; ++i) {
    if (wetGain_ < target) wetGain_ = std::min(target, wetGain_ + step);
    if (wetGain_ > target) wetGain_ = std::max(target, wetGain_ - step);
    l_[i] = wetGain_ * el_[i] + (1.0f - wetGain_) * dl_[i];
    r_[i] = wetGain_ * er_[i] + (1.0f - wetGain_) * dr_[i];
  }
}

void TTrack0Chain::Render(float* left, float* right, int frames, std::int64_t windowStartNs,
                          double nsPerFrame) {
  frames = std::min(frames, static_cast<int>(maxFrames_));
  if (flush_.exchange(false)) {
    eq_.Reset();
    meter_.Clear();
  }
  std::fill_n(l_.data(), frames, 0.0f);
  std::fill_n(r_.data(), frames, 0.0f);
  for (int p = 0; p < 2; ++p) {
    TFilePlayer& player = p == kOggPlayer ? ogg_ : ds_;
    // A player runs on behind an open switch.
    player.Render(pl_.data(), pr_.data(), frames, windowStartNs, nsPerFrame);
    if (!switches_[p].load()) continue;
    const float gain = gains_[p].load();
    for (int i = 0; i < frames; ++i) {
      l_[i] += gain * pl_[i];
      r_[i] += gain * pr_[i];
    }
  }
  const auto mode = static_cast<EInsertMode>(mode_.load());
  if (mode == EInsertMode::Unlinked) {
    std::fill_n(l_.data(), frames, 0.0f);
    std::fill_n(r_.data(), frames, 0.0f);
  } else if (dryDelay_.Delay() > 0) {
    IEffectHost* host = mode == EInsertMode::Effect ? host_.load() : nullptr;
    MixCompensated(host, host && !host->Failed(), frames);
  } else if (mode == EInsertMode::Effect) {
    IEffectHost* host = host_.load();
    if (host && !host->Failed()) {
      RunEffect(*host, frames);
      std::memcpy(l_.data(), el_.data(), sizeof(float) * static_cast<std::size_t>(frames));
      std::memcpy(r_.data(), er_.data(), sizeof(float) * static_cast<std::size_t>(frames));
    }
  }
  eq_.Process(l_.data(), r_.data(), frames);
  meter_.Feed(l_.data(), r_.data(), frames, sampleRate_);
  for (int i = 0; i < frames; ++i) {
    left[i] += l_[i];
    right[i] += r_[i];
  }
}

}  // namespace qv
