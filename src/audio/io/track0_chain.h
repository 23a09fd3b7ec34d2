#pragma once
// Track 0 in the audio graph: two players ("DS" kind for WAV/MP3/WMA, Ogg kind), their switches,
// mixer 0 with one gain per player, the insert (Direct, Effect, Unlinked), the equaliser and the
// level meter of its output. Rendered by the engine's one callback; parameters are atomics.
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "effects/effect_host.h"
#include "audio/equaliser.h"
#include "audio/io/audio_handoff.h"
#include "audio/io/file_player.h"
#include "audio/delay_line.h"
#include "audio/level_meter.h"

namespace qv {

class TTrack0Chain {
 public:
  static constexpr int kDsPlayer = 0, kOggPlayer = 1;

  explicit TTrack0Chain(TAudioHandoff& handoff);

  // Threads: any; the switches and gains are atomics (the GUI thread sets them)
  TFilePlayer& Player(int index) { return index == kOggPlayer ? ogg_ : ds_; }
  // ALAudioSwitch (0) and ALOggSwitch (1).
  void SetSwitch(int index, bool on) { switches_[index & 1].store(on); }
  bool Switch(int index) const { return switches_[index & 1].load(); }
  // Mixer 0's coefficient of input channel 0 or 1.
  void SetGain(int input, float coefficient) { gains_[input & 1].store(coefficient); }
  float Gain(int input) const { return gains_[input & 1].load(); }

  // Threads: GUI
  // Effect needs a host that accepts the stream's format; false leaves the insert
  // as it was. The old host is released only once the audio thread has let go of it. An effect
  // comes in once its output is its own (after its latency) and goes out crossfaded with the
  // dry signal over a block or two: while blocks run, the swap waits for that fade (bounded).
  bool SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host);
  // An effect that has faded out since (offline, where the render fades it later).
  void CollectFaded();
  EInsertMode InsertMode() const { return static_cast<EInsertMode>(mode_.load()); }

  TGraphicEQ& Equaliser() { return eq_; }
  const TLevelMeter& Meter() const { return meter_; }

  // Threads: any
  // The out-0 flush; the filters' and the meter's memory go at the next block.
  void Flush() { flush_.store(true); }
  // Neither player plays.
  bool Quiet() const { return !ds_.Playing() && !ogg_.Playing(); }

  // Threads: any; the engine's, while its stream is Stopped or Opening (no block runs)
  void Prepare(unsigned maxFrames, double sampleRate);
  // What an effect put into the insert is prepared for.
  unsigned MaxFrames() const { return maxFrames_; }
  double SampleRate() const { return sampleRate_; }
  // Offline rendering: the players wait for their files' readers.
  void SetOffline(bool offline) {
    offline_ = offline;
    ds_.SetOffline(offline);
    ogg_.SetOffline(offline);
  }
  // Threads: audio callback; offline: the one thread that renders
  // Adds track 0's sound to the mix (frames at most maxFrames); the block's window
  // starts at windowStartNs on the send clock (where a Play starts).
  void Render(float* left, float* right, int frames, std::int64_t windowStartNs = 0, double nsPerFrame = 0);
  // A playing file moves on (or back) by frames, as the song's events did when the
  // stream's clock moved.
  void Follow(std::int64_t frames) {
    ds_.Follow(frames);
    ogg_.Follow(frames);
  }
  // While an effect is loaded, track 0's dry signal goes through a delay of the
  // effect's latency, so Direct, Effect and a lost effect all sound at one time; the switch
  // between the effect and the delayed dry signal is a short crossfade. 0: no delay (an effect
  // that came in while the song played: the crossfade is then with the dry signal undelayed).
  void SetDryDelay(unsigned frames);

 private:
  TAudioHandoff& handoff_;
  TFilePlayer ds_, ogg_;
  std::array<std::atomic<bool>, 2> switches_{};
  std::array<std::atomic<float>, 2> gains_{};
  std::atomic<int> mode_{static_cast<int>(EInsertMode::Direct)};
  std::atomic<IEffectHost*> host_{nullptr};
  std::shared_ptr<IEffectHost> hostOwner_;
  // The effect going out while it fades; the audio thread empties it once the fade is done.
  std::atomic<IEffectHost*> outgoing_{nullptr};
  std::shared_ptr<IEffectHost> outgoingOwner_;
  bool offline_ = false;
  std::atomic<bool> flush_{false};
  TGraphicEQ eq_;
  TLevelMeter meter_;
  double sampleRate_ = 44100;
  unsigned maxFrames_ = 0;
  std::vector<float> l_, r_, pl_, pr_, el_, er_, fl_, fr_, dl_, dr_;
  TDelayLine dryDelay_;
  // Threads: audio callback
  // The effect heard and the one fading out, with their shares of the sound; the
  // rest is the (delayed) dry signal.
  IEffectHost* cur_ = nullptr;
  IEffectHost* fade_ = nullptr;
  unsigned curFrames_ = 0;  // frames the current effect has run, up to its latency
  float wetGain_ = 0;
  float outGain_ = 0;
  void Follow(IEffectHost* host, IEffectHost* outgoing);
  void Mix(int frames);
  void RunEffect(IEffectHost& host, int frames, float* left, float* right);
};

}  // namespace qv
