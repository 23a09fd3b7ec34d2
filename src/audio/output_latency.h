#pragma once
// The output stream's latency: what the server is asked to hold behind the callback. Automatic
// starts from the least the server and the device offer and rises a step at a time when the
// stream keeps running dry, up to a ceiling; a fixed choice stays as the user set it.
#include <cstdint>
#include <span>
#include <string>

namespace qv {

// The steps Automatic climbs, in frames (at 44.1 kHz, 2.9 ms to 46 ms): each about half as
// much again as the one below it, so a raise adds no more than the stream needs to stop
// dropping out.
inline constexpr unsigned kLatencySteps[] = {128, 192, 256, 384, 512, 768, 1024, 1536, 2048};
inline constexpr unsigned kLatencyCeilingFrames = 2048;
// The fixed choices Properties offers besides Automatic (0).
inline constexpr unsigned kLatencyChoices[] = {256, 512, 1024, 2048};
inline constexpr unsigned kLatencyAutomatic = 0;

// Where a server does not tell its least (0 offered: PulseAudio), Automatic starts here (11.6 ms):
// at 256 frames a PulseAudio null sink on a loaded machine dropped out every few hundred ms.
inline constexpr unsigned kLatencyUntoldFrames = 512;

// The least Automatic starts from: the step at or just above what the server offers, never
// below the lowest step nor above the ceiling.
unsigned LatencyFloor(unsigned offeredFrames);

// A choice the properties file may hold: Automatic or one of the fixed ones.
bool IsLatencyChoice(unsigned frames);

// "Automatic", or the frames and their milliseconds at that rate: "512 frames (11.6 ms)".
std::string LatencyChoiceText(unsigned frames, double rate);

// The status line's news of a raise: "Output latency raised to 384 frames (8.7 ms) after drop-outs".
std::string LatencyRaisedMessage(unsigned frames, double rate = 44100.0);

// Threads: one at a time (the engine's lock)
class TOutputLatency {
 public:
  // Underruns that count toward a raise: this many within kWindowSeconds.
  static constexpr int kUnderrunsToRaise = 2;
  static constexpr double kWindowSeconds = 20.0;
  // A stream just opened fills the server's buffer in a burst: underruns this soon after an
  // open say nothing of the latency.
  static constexpr double kSettleSeconds = 1.0;

  // A new choice (Automatic or fixed frames) on a server that offers offeredFrames at least.
  void Reset(unsigned choice, unsigned offeredFrames);
  unsigned Choice() const { return choice_; }
  // The latency in force: the stream opens with it.
  unsigned Frames() const { return frames_; }
  // The stream opened (again) at Frames(): the underruns before no longer count.
  void Opened();
  // An underrun, seconds after the stream's last open. True when the latency rose a step, the
  // stream to be opened again at Frames().
  bool Underrun(double atSeconds);
  // How often the latency rose since the last Reset.
  int Raises() const { return raises_; }

 private:
  unsigned choice_ = kLatencyAutomatic;
  unsigned frames_ = kLatencySteps[0];
  int raises_ = 0;
  double window_[kUnderrunsToRaise] = {};  // the latest underruns that count, oldest first
  int counted_ = 0;
};

}  // namespace qv
