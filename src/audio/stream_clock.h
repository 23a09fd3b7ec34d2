#pragma once
// The clock of an audio output stream, in the time base of the MIDI send stamps. Each callback
// gives the stream's frame position and the monotonic time it ran; a delay-locked loop filters
// them into a line (when a frame position is due, and how long a frame lasts on the device), so
// events follow the device's own rate without creep.
//
// A callback far earlier than the line (the device filling its buffer at the start, which comes
// as a burst of callbacks) or far later (a stall) starts the line anew at that callback. Once
// the line has settled, callbacks up to a buffer early (a sound server's uneven timing) are
// absorbed by a margin that the send times keep before the line, so an event is always sent
// before the callback that renders it. When callbacks come late by more than a buffer several
// times in a row, the device's timing has moved (a gap) and the line moves with it at once.
#include <cstdint>

namespace qv {

// Threads: audio callback, or the engine feeder holding the render token; one at a time
class TStreamClock {
 public:
  // A new stream: nothing is known of its timing yet. The loop's bandwidth is low because a
  // sound server's callbacks scatter by several milliseconds about the device's own pace.
  void Reset(double sampleRate, unsigned bufferFrames, double bandwidthHz = 0.05);

  // At the start of a callback: its first frame, the monotonic time now and, when the server
  // asks for blocks of varying size, the frames it asks for now.
  void Update(std::uint64_t frame, std::int64_t nowNs, unsigned blockFrames = 0);

  // The send time of the events that belong at that frame: the largest block the server asked
  // for lately (one buffer until it has asked for some, and whenever it does not say) and the
  // early margin before the time the frame's callback is due. So every event of a block has been
  // sent when it renders, and none waits a whole buffer more than its block needs.
  std::int64_t SendTimeOfFrame(std::uint64_t frame) const;
  double NsPerFrame() const { return nsPerFrame_; }
  // How far callbacks have come before the line lately (ns).
  double EarlyMarginNs() const { return early_; }
  int Restarts() const { return restarts_; }
  // How often the device's timing moved later at once and the line followed.
  int Steps() const { return steps_; }

 private:
  void Restart(std::uint64_t frame, std::int64_t nowNs);

  double nominalNsPerFrame_ = 1e9 / 44100.0;
  double nsPerFrame_ = nominalNsPerFrame_;
  double bufferNs_ = 512 * nominalNsPerFrame_;
  double behindNs_ = bufferNs_;  // the largest recent block (the buffer until one is known)
  // The largest block of the current and the previous window of callbacks (frames).
  unsigned blockMax_[2] = {0, 0};
  int blockCount_ = 0;
  unsigned blockCap_ = 0;
  double b_ = 0, c_ = 0;  // the loop's gains per buffer
  bool started_ = false;
  std::uint64_t refFrame_ = 0;
  double refNs_ = 0;  // the line at refFrame_
  double early_ = 0;
  int restarts_ = 0;
  int sinceRestart_ = 0;
  int steps_ = 0;
  int lateRow_ = 0;  // callbacks in a row late by more than a buffer
  double rowLeast_ = 0;
  double rowRate_ = 0;  // the rate before the row began
};

}  // namespace qv
