#include "audio/io/track0_chain.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace qv {
namespace {

// A fade is a few milliseconds; a device that takes longer has stalled.
constexpr auto kFadeWait = std::chrono::milliseconds(250);

}  // namespace

TTrack0Chain::TTrack0Chain(TAudioHandoff& handoff) : handoff_(handoff), ds_(handoff), ogg_(handoff) {
  for (auto& g : gains_) g.store(0.8f);
  Prepare(512, sampleRate_);
}

void TTrack0Chain::Prepare(unsigned maxFrames, double sampleRate) {
  // The same format again (a new stream) changes nothing: the window reads the format, and may
  // set the equaliser, while a stream opens on another thread.
  if (std::max(maxFrames, 16u) == maxFrames_ && sampleRate == sampleRate_ && l_.size() == maxFrames_) return;
  maxFrames_ = std::max(maxFrames, 16u);
  sampleRate_ = sampleRate;
  for (auto* v : {&l_, &r_, &pl_, &pr_, &el_, &er_, &fl_, &fr_, &dl_, &dr_}) v->assign(maxFrames_, 0.0f);
  eq_.SetCoefficients(eq_.Coefficients(), sampleRate_);
}

bool TTrack0Chain::SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) {
  if (mode != EInsertMode::Effect) host.reset();
  if (mode == EInsertMode::Effect && (!host || !host->Prepare(sampleRate_, maxFrames_))) return false;
  CollectFaded();
  std::shared_ptr<IEffectHost> old = std::exchange(hostOwner_, host);
  if (old == host) old.reset();
  if (old) {
    // One still fading is cut short by this one.
    if (std::shared_ptr<IEffectHost> cut = std::exchange(outgoingOwner_, nullptr)) {
      outgoing_.store(nullptr);
      handoff_.Retire(std::move(cut));
    }
    outgoing_.store(old.get());  // before the successor: the audio thread sees it go out
    outgoingOwner_ = std::move(old);
  }
  host_.store(host.get());
  mode_.store(static_cast<int>(mode));
  if (!outgoingOwner_ || offline_) return true;  // offline, the render fades it later
  const auto deadline = std::chrono::steady_clock::now() + kFadeWait;
  while (outgoing_.load() && handoff_.BlocksRun() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Faded, or no block runs that could fade it (nothing is heard then).
  outgoing_.store(nullptr);
  handoff_.Retire(std::move(outgoingOwner_));
  return true;
}

void TTrack0Chain::CollectFaded() {
  if (outgoingOwner_ && !outgoing_.load()) handoff_.Retire(std::move(outgoingOwner_));
}

void TTrack0Chain::SetDryDelay(unsigned frames) { dryDelay_.SetDelay(frames); }

// The effect's output into left and right. A block it returned that was refused leaves
// nothing of itself behind in the equaliser or the meters.
void TTrack0Chain::RunEffect(IEffectHost& host, int frames, float* left, float* right) {
  const float* in[2] = {l_.data(), r_.data()};
  float* out[2] = {left, right};
  host.Process(in, out, static_cast<unsigned>(frames));
  if (host.TakeCaughtBlock()) {
    eq_.Reset();
    meter_.Clear();
  }
}

// Which effect is heard and which fades out, as the GUI thread last published them.
void TTrack0Chain::Follow(IEffectHost* host, IEffectHost* outgoing) {
  if (outgoing != fade_) {
    if (outgoing && outgoing == cur_) {
      fade_ = cur_;
      outGain_ = wetGain_;
      cur_ = nullptr;
      wetGain_ = 0;
    } else {
      fade_ = outgoing;  // never heard here: nothing to fade
      outGain_ = 0;
    }
  }
  if (host != cur_) {
    cur_ = host;
    curFrames_ = 0;
    wetGain_ = 0;
  }
}

// The effects' output and the dry signal (delayed alike while the latency is compensated),
// crossfaded over about 10 ms whenever an effect comes in, goes out or is lost. An effect is
// faded in only once its latency has passed, when what it gives is its own sound and not the
// silence it starts with. A failed proxy still passes its input on, one block late.
void TTrack0Chain::Mix(int frames) {
  const auto bytes = sizeof(float) * static_cast<std::size_t>(frames);
  std::memcpy(dl_.data(), l_.data(), bytes);
  std::memcpy(dr_.data(), r_.data(), bytes);
  dryDelay_.Process(dl_.data(), dr_.data(), frames);
  if (cur_) RunEffect(*cur_, frames, el_.data(), er_.data());
  if (fade_) RunEffect(*fade_, frames, fl_.data(), fr_.data());
  const bool working = cur_ && !cur_->Failed();
  const unsigned latency = cur_ ? cur_->Latency() : 0;
  const float step = static_cast<float>(100.0 / sampleRate_);
  for (int i = 0; i < frames; ++i) {
    if (outGain_ > 0) outGain_ = std::max(0.0f, outGain_ - step);
    const bool ready = working && curFrames_ >= latency && outGain_ == 0;
    if (cur_ && curFrames_ < latency) ++curFrames_;
    const float target = ready ? 1.0f : 0.0f;
    if (wetGain_ < target) wetGain_ = std::min(target, wetGain_ + step);
    if (wetGain_ > target) wetGain_ = std::max(target, wetGain_ - step);
    const float wet = cur_ ? wetGain_ : 0.0f, out = fade_ ? outGain_ : 0.0f;
    const float dry = 1.0f - wet - out;
    l_[i] = wet * el_[i] + out * fl_[i] + dry * dl_[i];
    r_[i] = wet * er_[i] + out * fr_[i] + dry * dr_[i];
  }
  if (fade_ && outGain_ == 0) {
    IEffectHost* done = fade_;
    outgoing_.compare_exchange_strong(done, nullptr);
    fade_ = nullptr;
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
  IEffectHost* host = mode == EInsertMode::Effect ? host_.load() : nullptr;
  IEffectHost* outgoing = outgoing_.load();
  if (host == outgoing) host = nullptr;  // caught between the two stores of a swap
  Follow(host, outgoing);
  if (mode == EInsertMode::Unlinked) {
    std::fill_n(l_.data(), frames, 0.0f);
    std::fill_n(r_.data(), frames, 0.0f);
    if (fade_) {  // nothing to be heard fading
      outGain_ = 0;
      outgoing_.compare_exchange_strong(outgoing, nullptr);
      fade_ = nullptr;
    }
  } else if (cur_ || fade_ || dryDelay_.Delay() > 0) {
    Mix(frames);
  }
  eq_.Process(l_.data(), r_.data(), frames);
  meter_.Feed(l_.data(), r_.data(), frames, sampleRate_);
  for (int i = 0; i < frames; ++i) {
    left[i] += l_[i];
    right[i] += r_[i];
  }
}

}  // namespace qv
